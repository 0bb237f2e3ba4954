#pragma once

// The live windows by label. The one place that decides whether a label is
// free, so every backend gets the same answer.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/result.hpp"

namespace webshell {

class WindowRegistry {
 public:
  // Fails when a live window has the label already.
  Result<void> checkFree(std::string_view label) const;
  // Each window holds one web view, of the window's label.
  Result<void> add(std::string label);
  // True when this removed the last window.
  bool remove(std::string_view label);

  [[nodiscard]] bool contains(std::string_view label) const;
  [[nodiscard]] std::vector<std::string> labels() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> labels_;
};

}  // namespace webshell
