#pragma once

// The live windows by label. The one place that decides whether a label is
// free, so every backend gets the same answer; what a window operation may
// do with them is the gate's (window_gate.hpp).

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/result.hpp"

namespace webshell {

// Each window holds one web view, of the window's label.
struct WindowRecord {
  std::string label;
  bool printing = false;  // its print dialog is open, or about to open
};

class WindowRegistry {
 public:
  // Fails when a live window has the label already.
  Result<void> checkFree(std::string_view label) const;
  Result<void> add(std::string label);
  // True when this removed the last window.
  bool remove(std::string_view label);

  [[nodiscard]] bool contains(std::string_view label) const;
  [[nodiscard]] std::vector<std::string> labels() const;

  // Marks the window's print dialog open; false when it is open already, or
  // the registry holds no such window.
  bool beginPrint(std::string_view label);
  // The dialog has gone; a window that has gone meanwhile is let be.
  void endPrint(std::string_view label);
  // Whether the window's print dialog is open, or about to open.
  [[nodiscard]] bool printing(std::string_view label) const;

 private:
  mutable std::mutex mutex_;
  std::vector<WindowRecord> windows_;
};

}  // namespace webshell
