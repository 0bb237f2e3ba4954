/*
 * Checks a window operation against the registry, then forwards it to the runtime. A label becomes
 * a LiveWindow through live(), and the operations take that as proof that the window exists.
 */
#include "core/window/window_gate.hpp"

#include <variant>

namespace webshell {

Result<LiveWindow> WindowGate::live(std::string_view label) const {
  if (!windows_.contains(label)) return windowNotFound(label);
  return LiveWindow(std::string(label));
}

Result<WindowState> WindowGate::state(const LiveWindow& window) const { return runtime_.windowState(window.label()); }

Result<void> WindowGate::change(const LiveWindow& window, const WindowChange& change) const {
  if (std::holds_alternative<CloseWindow>(change) && windows_.printing(window.label())) {
    return Error{"a print dialog is open for this window; it can be closed once the dialog is dismissed"};
  }
  return runtime_.changeWindow(window.label(), change);
}

Result<void> WindowGate::change(std::string_view label, const WindowChange& change) const {
  auto window = live(label);
  if (!window) return window.error();
  // The parameter hides the method of the same name, hence the explicit this.
  return this->change(*window, change);
}

Result<void> WindowGate::print(const LiveWindow& window) const {
  const std::string& label = window.label();
  if (!windows_.beginPrint(label)) return Error{"a print dialog is open for this window already"};
  // The label is captured as a copy, because the callback can run after the LiveWindow that owns
  // the string is gone.
  auto started = runtime_.printWebview(label, [&windows = windows_, label] { windows.endPrint(label); });
  // Without this, a failed start would leave the window marked, blocking later prints and closing.
  if (!started) windows_.endPrint(label);
  return started;
}

Result<void> WindowGate::reload(const LiveWindow& window) const { return runtime_.reloadWebview(window.label()); }

}  // namespace webshell
