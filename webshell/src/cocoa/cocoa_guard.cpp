#include "cocoa/cocoa_guard.hpp"

#include "core/app/guard.hpp"

namespace webshell::cocoa {

void runGuarded(const char* where, void (*call)(void* work), void* work) noexcept {
  webshell::guarded(where, [&] { call(work); });
}

}  // namespace webshell::cocoa
