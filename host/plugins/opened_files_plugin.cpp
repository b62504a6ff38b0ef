#include "host/plugins/opened_files_plugin.h"

#include <nlohmann/json.hpp>

#include "host/commands/opened_files.h"

namespace palvix::plugins {

namespace {

class OpenedFilesPlugin final : public bridge::Plugin {
 public:
  explicit OpenedFilesPlugin(OpenedFilesInbox& inbox) : inbox_(inbox) {}

  std::string name() const override { return "opened_files"; }

  bool handle(std::string_view command, bridge::Invocation& invocation) override {
    if (command != "take") return false;
    // Opening a path on a stalled network mount can block: not on the main thread.
    invocation.spawn([invocation, paths = inbox_.take()] {
      invocation.resolve(nlohmann::ordered_json(commands::check_opened_files(paths)));
    });
    return true;
  }

 private:
  OpenedFilesInbox& inbox_;
};

}  // namespace

std::unique_ptr<bridge::Plugin> make_opened_files_plugin(OpenedFilesInbox& inbox) {
  return std::make_unique<OpenedFilesPlugin>(inbox);
}

}  // namespace palvix::plugins
