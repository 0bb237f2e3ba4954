// The catch around every entry from AppKit into C++ (see cocoa_support.h).
// Plain C++ on purpose: see runGuarded().

#include <exception>
#include <string>

#include "webshell/app.hpp"

namespace webshell::cocoa {

void runGuarded(const char* where, void (*call)(void* work), void* work) noexcept {
  try {
    call(work);
  } catch (const std::exception& e) {
    fatal(std::string("unexpected error in ") + where + ": " + e.what());
  } catch (...) {
    fatal(std::string("unexpected error in ") + where);
  }
}

}  // namespace webshell::cocoa
