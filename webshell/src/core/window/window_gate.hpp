#pragma once

// The one gate between a window operation, a page's or the program's, and
// the platform. A window is acted on only while it is live, and every
// operation answers a label that names no live window alike
// (windowNotFound); a window is not closed under its print dialog, and has
// at most one at a time.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runtime.hpp"
#include "core/window/window_registry.hpp"

namespace webshell {

class WindowGate;

// A window that was live when the gate made this, on the main thread. What
// takes one acts on it within the same turn of the loop, before the window
// can go, so nothing asks again.
class LiveWindow {
 public:
  [[nodiscard]] const std::string& label() const { return label_; }

 private:
  friend class WindowGate;
  explicit LiveWindow(std::string label) : label_(std::move(label)) {}
  std::string label_;
};

// Main thread, all of it. The registry and the runtime belong to the
// application's state and outlive every gate and every dialog.
class WindowGate {
 public:
  WindowGate(WindowRegistry& windows, Runtime& runtime) : windows_(windows), runtime_(runtime) {}

  // The window with this label, or windowNotFound.
  [[nodiscard]] Result<LiveWindow> live(std::string_view label) const;
  [[nodiscard]] std::vector<std::string> labels() const { return windows_.labels(); }

  [[nodiscard]] Result<WindowState> state(const LiveWindow& window) const;
  // Hands the change to the platform, unless it would close the window
  // under its print dialog: the dialog is modal, so no platform closes the
  // window then (GTK drops the request under the dialog's grab, AppKit
  // keeps a window with a sheet), and the caller would hear success.
  Result<void> change(const LiveWindow& window, const WindowChange& change) const;
  // live(), then change().
  Result<void> change(std::string_view label, const WindowChange& change) const;
  // Starts the print operation unless the window's dialog is open already.
  Result<void> print(const LiveWindow& window) const;
  Result<void> reload(const LiveWindow& window) const;

  // How far from the origin the platform can place a window's frame
  // (Runtime::placeableCoordinateLimit).
  [[nodiscard]] std::optional<double> placeableCoordinateLimit() const { return runtime_.placeableCoordinateLimit(); }

 private:
  WindowRegistry& windows_;
  Runtime& runtime_;
};

}  // namespace webshell
