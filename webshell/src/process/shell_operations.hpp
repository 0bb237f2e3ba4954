#pragma once

#include <functional>

#include "webshell/groups.hpp"
#include "webshell/shell.hpp"

namespace webshell {

using PostToMain = std::function<void(std::function<void()>)>;

// The facility's web-facing operations on its state. Replies exactly once;
// `execute` replies later, through post. `open` uses the platform's opener
// unless the state has a launcher of its own.
void invokeShellOperation(ShellState& state, const PostToMain& post, const Invocation& call, const Reply& reply,
                          const UriLauncher& platformOpen = {});

}  // namespace webshell
