/*
 * Builds the error text for a JSON value of an unexpected kind, naming the kind and, for scalars
 * other than null, the value found.
 */
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace palvix::updater {

// "invalid type: integer `5`, expected a string" for a JSON value of the wrong kind.
template <typename Json>
Error invalid_type(const Json& found, std::string_view expected) {
  std::string what;
  if (found.is_null()) {
    what = "null";
  } else if (found.is_boolean()) {
    what = std::string("boolean `") + (found.template get<bool>() ? "true" : "false") + "`";
  } else if (found.is_number_integer()) {
    what = "integer `" + found.dump() + "`";
  } else if (found.is_number()) {
    what = "floating point `" + found.dump() + "`";
  } else if (found.is_string()) {
    // dump adds the double quotes and escapes, so no backquotes are put around it.
    what = "string " + found.dump();
  } else if (found.is_array()) {
    what = "sequence";
  } else {
    what = "map";
  }
  return Error{"invalid type: " + what + ", expected " + std::string(expected)};
}

}  // namespace palvix::updater
