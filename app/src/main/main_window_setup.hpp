#pragma once

#include "webshell/app.hpp"

namespace ferroglen {

// The set-up hook: runs once on the main thread after the window "main"
// exists. Every failure inside it ends the process with status 101.
webshell::Result<void> MainWindowSetup(webshell::App& app);

}  // namespace ferroglen
