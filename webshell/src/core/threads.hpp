#pragma once

// The one way the framework creates a detached thread: spawnDetached (in
// webshell/app.hpp) goes through the spawner set here.

#include <functional>

#include "webshell/result.hpp"

namespace webshell {

// Creates a thread that runs work and is never joined. Tests replace it to
// show what happens when the system refuses a thread; an empty function
// restores the default.
using ThreadSpawner = std::function<Result<void>(std::function<void()> work)>;
void setThreadSpawner(ThreadSpawner spawner);

}  // namespace webshell
