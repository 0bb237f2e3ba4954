#pragma once

// Printing a window's page, with the rule every platform keeps: one print
// dialog a window at a time.

#include <string>

#include "core/runtime.hpp"
#include "core/window_registry.hpp"

namespace webshell {

// Main thread. Starts the print operation unless the window's dialog is open
// already. The registry and the runtime outlive every dialog: both belong to
// the application's state.
Result<void> printWebview(WindowRegistry& windows, Runtime& runtime, const std::string& label);

}  // namespace webshell
