// Test programs link the core without a platform backend and hand the
// builder a runtime of their own; the default factory then only refuses.

#include "core/runtime.hpp"

namespace webshell {

Result<std::unique_ptr<Runtime>> createPlatformRuntime(const RuntimeOptions& /*options*/) {
  return Error{"no platform runtime in tests"};
}

}  // namespace webshell
