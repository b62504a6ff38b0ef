#pragma once

#include <string>

#include "host/result.h"

namespace palvix::commands {

// "<system text> (os error N)", the form every failed file-system call is reported in.
std::string os_error_text(int error_number);
Error os_error(int error_number);

// Captures errno right away, before anything else can overwrite it.
Error last_os_error();

}  // namespace palvix::commands
