#pragma once

#include <cstddef>
#include <functional>

#include "webshell/result.hpp"

namespace webshell {

// Runs work on a new named thread with the given stack size and waits for it.
// Fails with the system error when the thread cannot be created.
Result<void> runOnThreadAndJoin(const char* name, std::size_t stackSize, const std::function<void()>& work);

// Starts work on a new unnamed thread with the default stack size and lets it
// run on its own (never joined). Fails with the system error.
Result<void> spawnDetached(std::function<void()> work);

}  // namespace webshell
