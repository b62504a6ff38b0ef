#pragma once

#include <memory>

#include "host/bridge/plugin.h"
#include "host/plugins/opened_files_inbox.h"

namespace palvix::plugins {

// "plugin:opened_files|take": the files handed to the app since the last call, checked off the
// main thread and answered as {"files": [...], "notPdf": n, "unreadable": n}.
std::unique_ptr<bridge::Plugin> make_opened_files_plugin(OpenedFilesInbox& inbox);

}  // namespace palvix::plugins
