#pragma once

// The live windows by label. The one place that decides whether a label is
// free, so every backend gets the same answer.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/result.hpp"

namespace webshell {

struct WindowRecord {
  std::string label;
  std::string webviewLabel;
};

class WindowRegistry {
 public:
  // Fails when a live window has the label already.
  Result<void> checkFree(std::string_view label) const;
  Result<void> add(WindowRecord record);
  // True when this removed the last window.
  bool remove(std::string_view label);

  [[nodiscard]] bool contains(std::string_view label) const;
  // True when a window has this exact label and a web view of the same label.
  [[nodiscard]] bool hasWebviewWindow(std::string_view label) const;
  [[nodiscard]] std::vector<std::string> labels() const;

 private:
  mutable std::mutex mutex_;
  std::vector<WindowRecord> windows_;
};

}  // namespace webshell
