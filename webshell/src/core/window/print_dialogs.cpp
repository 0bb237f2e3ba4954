/*
 * Consults the window registry before handing a print or a window change to the runtime, and
 * passes the runtime's own result back to the caller.
 */
#include "core/window/print_dialogs.hpp"

#include <variant>

namespace webshell {

Result<void> printWebview(WindowRegistry& windows, Runtime& runtime, const std::string& label) {
  if (auto r = windows.beginPrint(label); !r) return r;
  auto started = runtime.printWebview(label, [&windows, label] { windows.endPrint(label); });
  // A failed start clears the mark too; otherwise the window would stay recorded as printing.
  if (!started) windows.endPrint(label);
  return started;
}

Result<void> changeLiveWindow(const WindowRegistry& windows, Runtime& runtime, const std::string& label,
                              const WindowChange& change) {
  if (std::holds_alternative<CloseWindow>(change)) {
    if (auto r = windows.checkClosable(label); !r) return r;
  } else if (!windows.contains(label)) {
    return windowNotFound(label);
  }
  return runtime.changeWindow(label, change);
}

}  // namespace webshell
