#pragma once

namespace webshell {

// The environment the process was started with, null-terminated, for exec.
// Children get this, not the current environment: the toolkit backend may set
// switches of its own engine in-process, and a child must see exactly what the
// application was launched with.
char* const* launchEnvironment();

}  // namespace webshell
