/*
 * Serves the page's updater commands: looking for an update, downloading its package and
 * installing it. The settings are parsed in setup, which must run before any command, and each
 * command then runs as a task on a worker. A check keeps the update it finds in the webview's
 * resource table and answers with its id; a download keeps its package there under a second id,
 * and an install takes both. The combined command passes the package straight on. Only the start
 * of the elevated process goes back to the main thread.
 */
#include "host/plugins/updater_plugin.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <utility>

#include "updater/bundle_installer.h"
#include "updater/curl_http_client.h"
#include "updater/download_event.h"
#include "updater/elevation_runner.h"
#include "updater/package_download.h"
#include "updater/process_spawn.h"
#include "updater/update_checker.h"
#include "updater/update_data.h"
#include "updater/updater_settings.h"

namespace palvix::plugins {

namespace {

using bridge::Invocation;

// Resource-table holders of the two kinds of objects the page names by id.
struct UpdateResource final : bridge::Resource {
  explicit UpdateResource(updater::Update u) : update(std::move(u)) {}
  updater::Update update;
};

// Holds a downloaded package between `download` and `install`; the page gets only its id, not the
// bytes.
struct PackageResource final : bridge::Resource {
  explicit PackageResource(updater::PackageBytes b) : bytes(std::move(b)) {}
  updater::PackageBytes bytes;
};

// The administrator step is started from the main thread and waited for on the worker: the
// prompt and the root step can take minutes, and the window keeps answering all along.
class MainThreadElevationRunner final : public updater::ElevationRunner {
 public:
  MainThreadElevationRunner(const bridge::MainThreadDispatch& main,
                            std::optional<std::string> program)
      : main_(main), program_(std::move(program)) {}

  // Blocks the calling worker twice: until the main thread has tried to start the process, then
  // until that process exits. The result is an error if the start failed.
  Result<int> run(const std::vector<std::string>& argv) override {
    if (argv.empty()) return Error{"no command to run"};
    auto command = argv;
    // Replaces only the program and keeps its arguments: {"a", "b"} becomes {program, "b"}. The
    // check for an empty list above is what makes `front` valid.
    if (program_) command.front() = *program_;
    // Shared with the main-thread task, because this worker can wake up and leave the function
    // while `set_value` is still returning over there.
    auto promise = std::make_shared<std::promise<Result<pid_t>>>();
    auto started = promise->get_future();
    main_.run([promise, command] {
      promise->set_value(updater::spawn_process(command.front(), command));
    });
    auto pid = started.get();
    if (!pid) return pid.error();
    return updater::wait_for_exit(*pid);
  }

 private:
  const bridge::MainThreadDispatch& main_;
  std::optional<std::string> program_;
};

// Missing or null headers give an empty list. The result is a list of pairs and not a map, so the
// page's order and repeated names are kept.
Result<std::vector<std::pair<std::string, std::string>>> header_pairs(const Invocation& call) {
  auto value = call.args().optional_value("headers");
  if (!value) return value.error();
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!*value) return pairs;
  const auto fail = [&] {
    return Error{"invalid args `headers` for command `" + call.name() +
                 "`: expected a sequence of [name, value] string pairs"};
  };
  if (!(*value)->is_array()) return fail();
  for (const auto& pair : **value) {
    // The size is tested before the elements are indexed. One bad entry fails the whole call:
    // ["Accept", "text/plain"] passes, while ["Accept"] or ["Accept", 1] is an error.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return fail();
    }
    pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return pairs;
}

Result<std::optional<std::chrono::milliseconds>> timeout_of(const Invocation& call) {
  auto ms = call.args().optional_u64("timeout");
  if (!ms) return ms.error();
  // Tests whether a value is present, not whether it is zero: a timeout of 0 goes on as 0 ms, and
  // only a missing one means that none was given.
  if (!*ms) return std::optional<std::chrono::milliseconds>{};
  return std::optional{std::chrono::milliseconds(**ms)};
}

Result<updater::DownloadOptions> download_options(const Invocation& call) {
  auto headers = header_pairs(call);
  if (!headers) return headers.error();
  auto timeout = timeout_of(call);
  if (!timeout) return timeout.error();
  return updater::DownloadOptions{std::move(*headers), *timeout};
}

// The extraction and backup folders go beside the bundle when that folder is writable, so the
// moves are renames on one file system; /tmp is often another one (tmpfs).
updater::InstallOptions install_options(const std::filesystem::path& bundle) {
  updater::InstallOptions options;
  const auto parent = bundle.parent_path();
  // Creating entries in a folder takes both write and search permission on it. Without them, or
  // when the bundle path has no folder part, `temp_root` keeps its default.
  if (!parent.empty() && ::access(parent.c_str(), W_OK | X_OK) == 0) options.temp_root = parent;
  return options;
}

class UpdaterPlugin final : public bridge::Plugin {
 public:
  explicit UpdaterPlugin(UpdaterPluginOptions options) : options_(std::move(options)) {}

  std::string name() const override { return "updater"; }

  // A missing section is parsed as an empty object, so the parser decides whether that is
  // acceptable. Limits from the options replace the parsed ones and so must be applied afterwards.
  Status setup(const nlohmann::json* section) override {
    auto settings = updater::parse_updater_settings(section ? *section : nlohmann::json::object());
    if (!settings) return settings.error();
    settings_ = std::move(*settings);
    if (options_.limits) settings_.limits = *options_.limits;
    return ok_status();
  }

  bool handle(std::string_view command, Invocation& call) override {
    if (command == "check") return start(call, &UpdaterPlugin::check);
    if (command == "download") return start(call, &UpdaterPlugin::download);
    if (command == "install") return start(call, &UpdaterPlugin::install);
    if (command == "download_and_install") return start(call, &UpdaterPlugin::download_and_install);
    return false;
  }

 private:
  using Step = void (UpdaterPlugin::*)(const Invocation&);

  // The page's call settles when the worker answers; the main thread goes back to the loop.
  bool start(Invocation& call, Step step) {
    // The task copies the call but holds a bare `this`, so the plugin must outlive its tasks. They
    // read `settings_` without a lock, which relies on setup having finished before the first
    // command.
    call.spawn([this, call, step] { (this->*step)(call); });
    return true;
  }

  // Each call gets its own client, so tasks running at the same time do not share one.
  updater::CurlHttpClient http() const { return updater::CurlHttpClient({options_.ca_file}); }

  // Decodes every argument before any request is made. There are three outcomes: a rejection on
  // failure, null when there is no update, and otherwise the update's data together with the id it
  // is stored under.
  void check(const Invocation& call) {
    updater::CheckOptions options;
    auto headers = header_pairs(call);
    if (!headers) return call.reject(headers.error().message);
    options.headers = std::move(*headers);
    auto timeout = timeout_of(call);
    if (!timeout) return call.reject(timeout.error().message);
    options.timeout = *timeout;
    auto proxy = call.args().optional_string("proxy");
    if (!proxy) return call.reject(proxy.error().message);
    options.proxy = *proxy;
    auto target = call.args().optional_string("target");
    if (!target) return call.reject(target.error().message);
    options.target = *target;
    auto downgrades = call.args().optional_boolean("allowDowngrades");
    if (!downgrades) return call.reject(downgrades.error().message);
    options.allow_downgrades = downgrades->value_or(false);

    updater::CheckEnvironment environment{.settings = settings_,
                                          .current_version = options_.current_version,
                                          .platform = updater::Platform::current(),
                                          .executable_path = {}};
    auto client = http();
    auto found = updater::check_for_update(environment, options, client);
    if (!found) return call.reject(found.error().message);
    if (!*found) return call.resolve(nullptr);
    // Has to come before the update is moved into the resource table below, since it reads the
    // same object.
    auto data = updater::make_update_data(**found);
    if (!data) return call.reject(data.error().message);
    const auto rid =
        call.resources().webview().add(std::make_shared<UpdateResource>(std::move(**found)));
    call.resolve(updater::update_data_json(rid, *data));
  }

  // Shared by both downloading commands. The arguments and the update's id are all checked before
  // the transfer starts, so a bad call costs no network traffic. Errors are returned and the
  // caller does the rejecting.
  Result<updater::PackageBytes> fetch(const Invocation& call) {
    auto rid = call.args().u32("rid");
    if (!rid) return rid.error();
    auto channel = call.channel("onEvent");
    if (!channel) return channel.error();
    auto options = download_options(call);
    if (!options) return options.error();
    auto update = call.resources().webview().get<UpdateResource>(*rid);
    if (!update) return update.error();
    auto client = http();
    // A local that the progress callback refers to; it lives until the download call returns.
    bridge::Channel events = std::move(*channel);
    return updater::download_and_verify((*update)->update, *options, client,
                                        [&events](const updater::DownloadEvent& event) {
                                          events.send(updater::download_event_json(event));
                                        });
  }

  // The last step of both installing commands. It runs on the worker, and the elevation runner it
  // creates lives only for this call.
  Status install_bytes(const Invocation& call, const updater::Update& update,
                       const updater::PackageBytes& bytes) {
    MainThreadElevationRunner elevation(call.main_thread(), options_.elevation_program);
    updater::InstallOptions install = install_options(update.bundle_location);
    if (options_.refuse_bundle_move) {
      // Stands in for the real rename and moves nothing: every attempt reports "permission
      // denied", as a folder without write access would.
      install.rename = [](const std::filesystem::path&, const std::filesystem::path&) {
        return std::error_code(EACCES, std::system_category());
      };
    }
    return updater::install_package(bytes, update.signature, update.bundle_location, elevation,
                                    install);
  }

  void download(const Invocation& call) {
    auto bytes = fetch(call);
    if (!bytes) return call.reject(bytes.error().message);
    // The bytes are moved into the table, where they stay in memory under the id until it is
    // closed.
    const auto rid =
        call.resources().webview().add(std::make_shared<PackageResource>(std::move(*bytes)));
    call.resolve(rid);
  }

  void install(const Invocation& call) {
    auto update_rid = call.args().u32("updateRid");
    if (!update_rid) return call.reject(update_rid.error().message);
    auto bytes_rid = call.args().u32("bytesRid");
    if (!bytes_rid) return call.reject(bytes_rid.error().message);
    auto update = call.resources().webview().get<UpdateResource>(*update_rid);
    if (!update) return call.reject(update.error().message);
    auto package = call.resources().webview().get<PackageResource>(*bytes_rid);
    if (!package) return call.reject(package.error().message);
    // On failure the package stays in the table, so the page can try again with the same
    // `bytesRid` and no new download. It is closed only after a successful install; the update's
    // own entry is left in place.
    if (auto status = install_bytes(call, (*update)->update, (*package)->bytes); !status) {
      return call.reject(status.error().message);
    }
    (void)call.resources().webview().close(*bytes_rid);
    call.resolve(nullptr);
  }

  // Keeps the package in a local and never stores it in the table, so a failed install means
  // downloading again.
  void download_and_install(const Invocation& call) {
    auto bytes = fetch(call);
    if (!bytes) return call.reject(bytes.error().message);
    // The id can be dereferenced unchecked because `fetch` has already decoded the same argument.
    // The lookup itself is checked again, since the entry may have been closed during the
    // download.
    auto update = call.resources().webview().get<UpdateResource>(*call.args().u32("rid"));
    if (!update) return call.reject(update.error().message);
    if (auto status = install_bytes(call, (*update)->update, *bytes); !status) {
      return call.reject(status.error().message);
    }
    call.resolve(nullptr);
  }

  UpdaterPluginOptions options_;
  // Filled in by setup and only read by the commands.
  updater::UpdaterSettings settings_;
};

}  // namespace

std::unique_ptr<bridge::Plugin> make_updater_plugin(UpdaterPluginOptions options) {
  return std::make_unique<UpdaterPlugin>(std::move(options));
}

}  // namespace palvix::plugins
