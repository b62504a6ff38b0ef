#pragma once

#include <string>
#include <system_error>

#include "base/result.h"

namespace palvix {

// "<the system's description> (os error N)": how every failed system call reads to the user.
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& error);
Error os_error(int error_number);
Error last_os_error();

}  // namespace palvix
