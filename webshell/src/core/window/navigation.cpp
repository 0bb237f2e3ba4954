/*
 * Refuses an address that starts with "file:" in any mix of case; an address shorter than that
 * prefix passes.
 */
#include "core/window/navigation.hpp"

#include "core/util/ascii.hpp"

namespace webshell {

bool topLevelNavigationAllowed(std::string_view address) {
  constexpr std::string_view kFile = "file:";
  if (address.size() < kFile.size()) return true;
  for (std::size_t i = 0; i < kFile.size(); ++i) {
    if (asciiLower(address[i]) != kFile[i]) return true;
  }
  return false;
}

}  // namespace webshell
