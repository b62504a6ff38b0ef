/*
 * Lets the page restart the application or end it with an exit code. Both commands answer first
 * and then call on AppExit, and an exit code that does not decode is rejected with the application
 * left running.
 */
#include "host/plugins/process_plugin.h"

#include <limits>

#include "base/json_value_description.h"

namespace palvix::plugins {

namespace {

class ProcessPlugin final : public bridge::Plugin {
 public:
  explicit ProcessPlugin(AppExit& app_exit) : app_exit_(app_exit) {}

  std::string name() const override { return "process"; }

  // True means the command was recognised, including an `exit` that was rejected for its code.
  bool handle(std::string_view command, bridge::Invocation& invocation) override {
    if (command == "restart") {
      // The answer is queued before the loop ends; the page may be gone before it arrives.
      invocation.resolve(nullptr);
      app_exit_.restart();
      return true;
    }
    if (command == "exit") {
      auto code = exit_code(invocation);
      if (!code) {
        invocation.reject(code.error().message);
        return true;
      }
      invocation.resolve(nullptr);
      app_exit_.exit(*code);
      return true;
    }
    return false;
  }

 private:
  // `code` is a signed 32-bit integer.
  static Result<int> exit_code(bridge::Invocation& invocation) {
    auto value = invocation.args().value("code");
    if (!value) return value.error();
    const auto& json = *value;
    const auto fail = [&](std::string description) {
      return Error{"invalid args `code` for command `exit`: " + std::move(description)};
    };
    if (json.is_number_integer()) {
      // An unsigned value above the signed 64-bit maximum would change its meaning in this
      // conversion: 18446744073709551615 reads as -1, which would pass the range check further
      // down. The unsigned test therefore comes first.
      const auto n = json.get<std::int64_t>();
      if (json.is_number_unsigned() &&
          json.get<std::uint64_t>() >
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail(invalid_value_text(json, "i32"));
      }
      // The limits themselves are accepted: 2147483647 passes and 2147483648 is rejected.
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        return fail(invalid_value_text(json, "i32"));
      }
      return static_cast<int>(n);
    }
    // Reached by non-numbers and by floating-point numbers, so 1.0 is refused although its value
    // is whole.
    return fail(invalid_type_text(json, "i32"));
  }

  // Not owned; it has to outlive the plugin.
  AppExit& app_exit_;
};

}  // namespace

std::unique_ptr<bridge::Plugin> make_process_plugin(AppExit& app_exit) {
  return std::make_unique<ProcessPlugin>(app_exit);
}

}  // namespace palvix::plugins
