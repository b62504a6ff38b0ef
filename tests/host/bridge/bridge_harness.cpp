/*
 * Drives a real Bridge over fakes, on the test's own thread. `post` builds a request and passes it
 * to `send`, which calls the scheme handler and then `settle`; answers collect in `answers`
 * through the responder that `recorder` makes. Tasks posted to the fake main thread wait in a
 * queue until the test or `settle` runs them. Workers may post to that queue too, so it is guarded
 * by a mutex.
 */
#include "tests/host/bridge/bridge_harness.h"

#include <cctype>
#include <chrono>

#include "host/config/capability_table.h"
#include "host/plugins/pdf_command_handler.h"

namespace palvix::bridge::testing {

void FakeMainThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Notifying after the lock is released lets the woken waiter take the mutex at once.
  posted_.notify_all();
}

void FakeMainThread::run_posted() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs with the mutex free, because it may call `post`, which locks the same
    // non-recursive mutex and would deadlock.
    task();
  }
}

bool FakeMainThread::wait_for_post() {
  std::unique_lock lock(mutex_);
  // The predicate catches a task posted before the wait began and ignores spurious wakeups. The
  // result is false if the queue is still empty after 30 seconds.
  return posted_.wait_for(lock, std::chrono::seconds(30), [this] { return !tasks_.empty(); });
}

std::optional<std::string> FakeFileDialogs::pick_folder() {
  ++opened;
  // A copy, so the hook may replace itself while it runs.
  if (auto hook = while_open) hook();
  return folder;
}

std::optional<std::string> FakeFileDialogs::choose_save_path(const commands::SaveDialogOptions&) {
  ++opened;
  // A copy, so the hook may replace itself while it runs.
  if (auto hook = while_open) hook();
  return save_path;
}

std::string encode_uri_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    // `isalnum` needs a non-negative value, and the shift below must give 0 to 15, so bytes from
    // 0x80 up cannot stay signed. For example `|` is 0x7C and becomes `%7C`.
    auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0xF]);
    }
  }
  return encoded;
}

WebRequest make_post(std::string_view command, std::string_view body, const PostOptions& options) {
  WebRequest request;
  request.uri = "palvix-ipc://localhost/" + encode_uri_component(command);
  request.method = "POST";
  request.headers = {{"Palvix-Callback", "11"},
                     {"Palvix-Error", "22"},
                     {"Palvix-Invoke-Key", options.key},
                     {"Origin", options.origin},
                     {"Content-Type", options.content_type}};
  for (const HttpHeader& header : options.extra_headers) request.headers.push_back(header);
  request.body.assign(body.begin(), body.end());
  return request;
}

std::optional<std::string> header_of(const WebResponse& response, std::string_view name) {
  for (const HttpHeader& header : response.headers) {
    // Names are compared with exact case, and the first match wins.
    if (header.name == name) return header.value;
  }
  return std::nullopt;
}

std::string body_of(const WebResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

BridgeHarness::BridgeHarness()
    : bridge(std::string(kTestKey), std::string(kAppOrigin), palvix_capability_set(), main,
             scripts) {
  bridge.set_command_handler(std::make_unique<plugins::PdfCommandHandler>(dialogs));
}

WebResponder BridgeHarness::recorder() {
  // The responder keeps a pointer to the harness, so the harness must outlive any request still
  // waiting for its answer.
  return [this](WebResponse response) { answers.push_back(std::move(response)); };
}

std::optional<WebResponse> BridgeHarness::send(WebRequest request) {
  std::size_t before = answers.size();
  bridge.handle_ipc_scheme(std::move(request), recorder());
  settle();
  // A grown count is the sign of an answer; if several arrived, the last one is returned.
  if (answers.size() == before) return std::nullopt;
  return answers.back();
}

// Checks for a running command first, so with none running it returns at once and leaves posted
// tasks in the queue.
void BridgeHarness::settle() {
  // A command's file work answers from a worker, through the main thread.
  while (bridge.command_running() && main.wait_for_post()) main.run_posted();
}

std::optional<WebResponse> BridgeHarness::post(std::string_view command, std::string_view body,
                                               const PostOptions& options) {
  return send(make_post(command, body, options));
}

}  // namespace palvix::bridge::testing
