/*
 * Assembles the start-up configuration, version, package data and icon into one context, on a
 * thread of its own with a fixed stack size. The factory reports failure as a Result, which the
 * waiting caller turns into either the finished context or the end of the process.
 */
#include "host/startup/generated_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/os_error.h"
#include "host/startup/fatal_error.h"

namespace palvix {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Lives on the caller's stack and is shared with the thread without a lock: the thread alone
// writes the result, and the caller reads it only after the join.
struct ThreadJob {
  const ContextFactory* factory;
  std::optional<Result<GeneratedContext>> result;
};

void* run_job(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  pthread_setname_np(pthread_self(), "gen-context");
  job->result.emplace((*job->factory)());
  return nullptr;
}

}  // namespace

// The table is kept by address, so it must outlive the context.
Result<GeneratedContext> make_generated_context(const assets::AssetTable& assets,
                                                const std::function<void(Configuration&)>& adjust) {
  Configuration config = make_configuration();
  // Must precede the parsing and the copy into the package data, so that an adjusted version
  // reaches all three places alike.
  if (adjust) adjust(config);
  auto version = updater::SemVer::parse(config.version);
  if (!version)
    return Error{"invalid version \"" + config.version + "\": " + version.error().message};
  if (config.windows.empty() || config.windows.front().label != "main") {
    return Error{"the configuration lists no window labelled \"main\""};
  }
  PackageInfo package_info = make_package_info();
  package_info.version = config.version;
  return GeneratedContext{
      .config = std::move(config),
      .package_info = std::move(package_info),
      .version = std::move(*version),
      .assets = &assets,
      .default_window_icon = default_window_icon(),
  };
}

GeneratedContext build_generated_context(const ContextFactory& factory) {
  ThreadJob job{&factory, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  // pthread functions return their error number and need not set errno, hence the text is made
  // from rc.
  const int rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    fatal_error("unable to create thread with 8MiB stack: " + os_error_text(rc));
  }
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->ok()) {
    const std::string why = job.result ? job.result->error().message : "no result";
    fatal_error("the generated context failed during creation: " + why);
  }
  return std::move(*job.result).value();
}

}  // namespace palvix
