#pragma once

#include <memory>

#include "host/app_exit.h"
#include "host/bridge/plugin.h"

namespace palvix::plugins {

// "plugin:process|restart" and "plugin:process|exit".
std::unique_ptr<bridge::Plugin> make_process_plugin(AppExit& app_exit);

}  // namespace palvix::plugins
