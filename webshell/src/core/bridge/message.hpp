#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "webshell/bridge.hpp"

namespace webshell {

// decodeBridgeRequest for a text with readableAfter bytes of the same buffer
// after it, which lets the reader read it in place instead of a copy.
[[nodiscard]] Result<BridgeRequest> decodeBridgeRequestIn(std::string_view json, std::size_t readableAfter,
                                                          std::size_t maxBytes);

// Empties a value that is about to go, its arrays and objects from the
// innermost up to a few levels deep. nlohmann's destructor first moves the
// members of every array and object into a vector on the heap (so that any
// depth is freed without recursion): three such allocations a message for
// the small values of the bridge's every request and answer. What lies
// deeper is left to that destructor.
void emptyForDestruction(nlohmann::json& value);

}  // namespace webshell
