#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/web_message.h"
#include "host/bridge/bridge.h"
#include "host/bridge/main_thread.h"
#include "host/bridge/script_runner.h"
#include "host/commands/file_dialogs.h"

namespace palvix::bridge::testing {

inline constexpr std::string_view kTestKey = "abcdefghij0123456789";
inline constexpr std::string_view kOtherKey = "ABCDEFGHIJ0123456789";
inline constexpr std::string_view kAppOrigin = "palvix://localhost";
inline constexpr std::string_view kRemoteOrigin = "https://example.com";

// Main thread whose posted tasks run when the test says so.
class FakeMainThread : public MainThread {
 public:
  void post(std::function<void()> task) override;
  // Runs what has been posted, including what those tasks post.
  void run_posted();
  // Waits (bounded, as a hang guard) until something has been posted.
  bool wait_for_post();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

class RecordingScriptRunner : public ScriptRunner {
 public:
  void evaluate(std::string script) override { scripts.push_back(std::move(script)); }
  std::vector<std::string> scripts;
};

// Dialogs that answer what the test set, optionally doing something while "open".
class FakeFileDialogs : public commands::FileDialogs {
 public:
  std::optional<std::string> pick_folder() override;
  std::optional<std::string> choose_save_path(const commands::SaveDialogOptions& options) override;

  std::optional<std::string> folder;
  std::optional<std::string> save_path;
  std::function<void()> while_open;
  int opened = 0;
};

struct PostOptions {
  std::string content_type = "application/json";
  std::string origin = std::string(kAppOrigin);
  std::string key = std::string(kTestKey);
  std::vector<HttpHeader> extra_headers;
};

// encodeURIComponent
std::string encode_uri_component(std::string_view text);

// A POST of the bridge scheme for `command` with `body`.
WebRequest make_post(std::string_view command, std::string_view body,
                     const PostOptions& options = {});

std::optional<std::string> header_of(const WebResponse& response, std::string_view name);
std::string body_of(const WebResponse& response);

// A bridge over fakes that records every scheme answer in arrival order.
class BridgeHarness {
 public:
  BridgeHarness();

  // Sends the request; returns its answer if it was answered before returning.
  std::optional<WebResponse> send(WebRequest request);
  std::optional<WebResponse> post(std::string_view command, std::string_view body,
                                  const PostOptions& options = {});
  WebResponder recorder();
  // Delivers the answers of commands whose file work runs on a worker, until none is running.
  void settle();

  FakeMainThread main;
  RecordingScriptRunner scripts;
  FakeFileDialogs dialogs;
  Bridge bridge;
  std::vector<WebResponse> answers;
};

}  // namespace palvix::bridge::testing
