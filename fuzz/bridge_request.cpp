// A whole bridge request as the page (or anything else in the web view) can send it, through
// either transport. The input is HTTP-like text:
//   scheme\n<method>\n<uri>\n<Name: value>\n...\n\n<body>
//   message\n<origin>\n<message JSON>
// The bridge's key is kKey, so seeds that carry it reach the routing and the commands.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.h"
#include "host/bridge/bridge.h"
#include "host/bridge/capability_set.h"
#include "host/bridge/message_transport.h"
#include "host/bridge/scheme_transport.h"
#include "host/bridge/script_runner.h"
#include "host/commands/file_dialogs.h"
#include "host/config/capability_table.h"
#include "host/plugins/pdf_command_handler.h"

namespace {

using namespace palvix;
using namespace palvix::bridge;

constexpr std::string_view kKey = "abcdefghij0123456789";
constexpr std::string_view kOrigin = "palvix://localhost";
constexpr std::string_view kInternals = "window.__PALVIX_INTERNALS__.runCallback(";

class QueuedMainThread final : public MainThread {
 public:
  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
  }

  // Runs posted tasks until `done` holds; false when nothing more came within a few seconds.
  bool run_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, std::chrono::seconds(5), [this] { return !tasks_.empty(); })) {
          return false;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

class RecordedScripts final : public ScriptRunner {
 public:
  void evaluate(std::string script) override { scripts.push_back(std::move(script)); }
  std::vector<std::string> scripts;
};

// Both dialogs are cancelled: nothing is written anywhere.
class CancelledDialogs final : public commands::FileDialogs {
 public:
  std::optional<std::string> pick_folder() override { return std::nullopt; }
  std::optional<std::string> choose_save_path(const commands::SaveDialogOptions&) override {
    return std::nullopt;
  }
};

struct Harness {
  QueuedMainThread main;
  RecordedScripts scripts;
  CancelledDialogs dialogs;
  Bridge bridge{std::string(kKey), std::string(kOrigin), capabilities(), main, scripts};

  Harness() { bridge.set_command_handler(std::make_unique<plugins::PdfCommandHandler>(dialogs)); }

  // Built once: the table is fixed for the run, as in the app.
  static const CapabilitySet& capabilities() {
    static const CapabilitySet set = palvix_capability_set();
    return set;
  }
};

// Commands that read, write or delete the paths they are given stay out of the run; the
// argument target covers how their arguments are read.
bool may_route(std::string_view command) {
  if (command.starts_with("plugin:")) return true;
  if (command == "greet" || command == "select_pdf_folder" || command == "save_pdf_file") {
    return true;
  }
  // Names no application command can have end in "not found".
  return command.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string_view::npos;
}

std::string_view take_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

std::optional<std::string_view> header_value(const WebResponse& response, std::string_view name) {
  for (const auto& header : response.headers) {
    if (same_header_name(header.name, name)) return header.value;
  }
  return std::nullopt;
}

bool is_json_text(std::string_view text) {
  return nlohmann::json::accept(text.begin(), text.end());
}

void check_scheme_answer(const WebResponse& response) {
  FUZZ_CHECK(header_value(response, "Access-Control-Allow-Origin") == "*");
  if (response.status != 200) return;
  auto outcome = header_value(response, kResponseHeader);
  FUZZ_CHECK(outcome == "ok" || outcome == "error" || !outcome);
  auto type = header_value(response, kContentTypeHeader);
  std::string_view body(reinterpret_cast<const char*>(response.body.data()), response.body.size());
  if (type == kJsonContentType) FUZZ_CHECK(is_json_text(body));
  // An error is always a JSON string.
  if (outcome == "error" && type == kJsonContentType) {
    FUZZ_CHECK(nlohmann::json::parse(body).is_string());
  }
}

void run_scheme(Harness& harness, std::string_view input) {
  WebRequest request;
  request.method = std::string(take_line(input));
  request.uri = std::string(take_line(input));
  while (!input.empty()) {
    std::string_view line = take_line(input);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  request.body.assign(input.begin(), input.end());

  bool expect_answer = true;
  if (request.method == "POST") {
    auto peeked = read_scheme_request(request);
    if (peeked && !may_route(peeked->command)) return;
    // A wrong key is dropped without an answer; everything else is answered once.
    expect_answer = !peeked || peeked->invoke_key == kKey;
  }

  std::vector<WebResponse> answers;
  harness.bridge.handle_ipc_scheme(std::move(request),
                                   [&answers](WebResponse r) { answers.push_back(std::move(r)); });
  if (expect_answer) {
    FUZZ_CHECK(harness.main.run_until([&answers] { return !answers.empty(); }));
    FUZZ_CHECK(answers.size() == 1);
    check_scheme_answer(answers.front());
  } else {
    FUZZ_CHECK(answers.empty());
  }
}

void run_message(Harness& harness, std::string_view input) {
  const std::string origin(take_line(input));
  auto peeked = read_ipc_message(input, origin);
  bool expect_answer = peeked.has_value();
  if (peeked && peeked->request) {
    if (!may_route(peeked->request->command)) return;
    expect_answer = peeked->request->invoke_key == kKey;
  }

  auto& scripts = harness.scripts.scripts;
  harness.bridge.handle_ipc_message(input, origin);
  if (!expect_answer) {
    FUZZ_CHECK(scripts.empty());
    return;
  }
  FUZZ_CHECK(harness.main.run_until([&scripts] { return !scripts.empty(); }));
  FUZZ_CHECK(scripts.size() == 1);
  // runCallback(<callback or error id>, <JSON or bytesFromBase64("...")>): nothing the request
  // carried may break out of the value.
  std::string_view script = scripts.front();
  FUZZ_CHECK(script.starts_with(kInternals) && script.ends_with(")"));
  script.remove_prefix(kInternals.size());
  script.remove_suffix(1);
  const std::size_t comma = script.find(", ");
  FUZZ_CHECK(comma != std::string_view::npos);
  const std::string id(script.substr(0, comma));
  FUZZ_CHECK(id == std::to_string(peeked->callback) || id == std::to_string(peeked->error));
  const std::string_view value = script.substr(comma + 2);
  if (!value.starts_with("window.__PALVIX_INTERNALS__.bytesFromBase64(\"")) {
    FUZZ_CHECK(is_json_text(value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view transport = take_line(input);

  // A fresh bridge per input, holding one queued channel message of each kind (ids 1 and 2).
  Harness harness;
  harness.bridge.channel_data().push({false, {'[', '1', ']'}});
  harness.bridge.channel_data().push({true, {1, 2, 3}});

  if (transport == "scheme") {
    run_scheme(harness, input);
  } else if (transport == "message") {
    run_message(harness, input);
  }
  return 0;
}
