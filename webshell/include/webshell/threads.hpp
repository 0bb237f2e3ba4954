#pragma once

/// @file
/// Threads the framework starts for itself and the application.

#include <cstddef>
#include <functional>

#include "webshell/result.hpp"

namespace webshell {

/// Runs work on a new named thread with the given stack size and waits for it.
/// Fails with the system error when the thread cannot be created.
Result<void> runOnThreadAndJoin(const char* name, std::size_t stackSize, const std::function<void()>& work);

/// Starts work on a new unnamed thread with the default stack size and lets it
/// run on its own (never joined). Fails with the system error. Every detached
/// thread of the framework starts here, through the spawner below.
Result<void> spawnDetached(std::function<void()> work);

/// How spawnDetached creates the thread. Tests replace it to show what happens
/// when the system refuses a thread; an empty function restores the default.
using ThreadSpawner = std::function<Result<void>(std::function<void()> work)>;
/// Replaces how spawnDetached creates threads (an empty function: the default).
void setThreadSpawner(ThreadSpawner spawner);

}  // namespace webshell
