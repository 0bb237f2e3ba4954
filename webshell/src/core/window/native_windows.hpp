#pragma once

// A backend's own record of its windows, by label. A label reaches a
// backend's window operations only through the core's gate
// (window_gate.hpp), which has found the window live; a lookup that still
// misses answers as the gate does.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/runtime.hpp"

namespace webshell {

template <class Native>
class NativeWindows {
 public:
  [[nodiscard]] Native* find(std::string_view label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  // As find, with windowNotFound for a label it does not hold.
  [[nodiscard]] Result<Native*> live(std::string_view label) const {
    Native* window = find(label);
    if (!window) return windowNotFound(label);
    return window;
  }
  Native& add(std::string label, std::unique_ptr<Native> window) {
    return *windows_.insert_or_assign(std::move(label), std::move(window)).first->second;
  }
  // Takes the window out; null when there is none.
  std::unique_ptr<Native> take(std::string_view label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return nullptr;
    std::unique_ptr<Native> taken = std::move(it->second);
    windows_.erase(it);
    return taken;
  }

 private:
  std::map<std::string, std::unique_ptr<Native>, std::less<>> windows_;
};

}  // namespace webshell
