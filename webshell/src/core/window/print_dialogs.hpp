#pragma once

// Printing a window's page, with the rule every platform keeps: one print
// dialog a window at a time.

#include <string>

#include "core/runtime.hpp"
#include "core/window/window_registry.hpp"

namespace webshell {

// Main thread. Starts the print operation unless the window's dialog is open
// already. The registry and the runtime outlive every dialog: both belong to
// the application's state.
Result<void> printWebview(WindowRegistry& windows, Runtime& runtime, const std::string& label);

// Main thread. Hands the change to the platform if it may go there now: the
// window is live, and it is not closed under its print dialog. The dialog is
// modal, so no platform closes the window then (GTK drops the request under
// the dialog's grab, AppKit keeps a window with a sheet), and the caller
// would hear success.
Result<void> changeLiveWindow(const WindowRegistry& windows, Runtime& runtime, const std::string& label,
                              const WindowChange& change);

}  // namespace webshell
