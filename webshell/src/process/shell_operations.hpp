#pragma once

#include <functional>
#include <string>

#include "webshell/events.hpp"
#include "webshell/groups.hpp"
#include "webshell/shell.hpp"

namespace webshell {

// What the operations need of the application.
struct ShellHost {
  // Runs work on the main thread.
  std::function<void(std::function<void()>)> post;
  // Opens an address; used unless the state has a launcher of its own.
  UriLauncher platformOpen;
  // A response channel of the web view with this label, for `spawn`.
  std::function<Result<ResponseChannel>(const std::string& webviewLabel)> openChannel;
};

// What the operations serve with: the facility's state, and the application.
struct ShellParts {
  ShellState& state;
  ShellHost host;
};

// The facility's group: open, execute, spawn, stdin_write and kill on its
// state, and the page script for links. Each replies exactly once; `execute`
// and `stdin_write` reply later, `execute` through post.
GroupDeclaration<ShellParts> shellGroupDeclaration();

}  // namespace webshell
