#pragma once

// The kernel's random source, for the bridge key and channel numbers.

#include <cstdint>
#include <span>

#include "webshell/result.hpp"

namespace webshell {

// Fills bytes from the kernel's random source, or fails saying why.
Result<void> fillRandom(std::span<std::uint8_t> bytes);

}  // namespace webshell
