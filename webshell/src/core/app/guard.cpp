#include "core/app/guard.hpp"

#include <string>

#include "webshell/fatal.hpp"

namespace webshell {

void unguardedException(std::string_view where, std::string_view what) noexcept {
  // fatal() only writes and exits; the text is built without throwing where
  // memory allows, and a failure to build it still ends the process.
  try {
    std::string report = "webshell: unexpected error in ";
    report += where;
    report += ": ";
    report += what;
    fatal(report);
  } catch (...) {
    fatal("webshell: unexpected error");
  }
}

}  // namespace webshell
