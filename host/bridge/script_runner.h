#pragma once

#include <string>

namespace palvix::bridge {

// Runs a script in the main web view's page. Called on the main thread only.
class ScriptRunner {
 public:
  virtual ~ScriptRunner() = default;
  virtual void evaluate(std::string script) = 0;
};

}  // namespace palvix::bridge
