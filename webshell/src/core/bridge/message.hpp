#pragma once

#include <cstddef>
#include <string_view>

#include "webshell/bridge.hpp"

namespace webshell {

// decodeBridgeRequest for a text with readableAfter bytes of the same buffer
// after it, which lets the reader read it in place instead of a copy.
[[nodiscard]] Result<BridgeRequest> decodeBridgeRequestIn(std::string_view json, std::size_t readableAfter,
                                                          std::size_t maxBytes);

}  // namespace webshell
