#include "core/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace webshell {

Result<void> fillRandom(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("the random source failed: ") + std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(n);
  }
  return success();
}

}  // namespace webshell
