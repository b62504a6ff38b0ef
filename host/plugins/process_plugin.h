#pragma once

#include <memory>

#include "host/bridge/plugin.h"
#include "host/plugins/app_exit.h"

namespace palvix::plugins {

// "plugin:process|restart" and "plugin:process|exit".
std::unique_ptr<bridge::Plugin> make_process_plugin(AppExit& app_exit);

}  // namespace palvix::plugins
