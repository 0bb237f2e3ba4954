/*
 * Keeps the list of live windows and their print marks behind one mutex. Each method that touches
 * the list takes the lock for its whole body and finds a window by comparing labels in turn.
 * Labels stay unique because add refuses a duplicate.
 */
#include "core/window/window_registry.hpp"

#include <algorithm>

namespace webshell {

namespace {
Error taken(std::string_view label) { return Error{"a window with label " + std::string(label) + " already exists"}; }
}  // namespace

Result<void> WindowRegistry::checkFree(std::string_view label) const {
  // contains takes the lock itself, and the mutex is not recursive, so it must not be held here.
  // The answer can be outdated once returned; add tests again.
  if (contains(label)) return taken(label);
  return success();
}

Result<void> WindowRegistry::add(std::string label) {
  // One lock covers the search and the insertion, so two threads cannot both add the same label.
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_) {
    if (w.label == label) return taken(label);
  }
  windows_.push_back(WindowRecord{.label = std::move(label), .printing = false});
  return success();
}

bool WindowRegistry::remove(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto removed = std::erase_if(windows_, [&](const WindowRecord& w) { return w.label == label; });
  // An unknown label gives false even when the list is empty, so only a real removal reports the
  // last window.
  return removed > 0 && windows_.empty();
}

bool WindowRegistry::contains(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return std::any_of(windows_.begin(), windows_.end(), [&](const WindowRecord& w) { return w.label == label; });
}

bool WindowRegistry::beginPrint(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const WindowRecord& w) { return w.label == label; });
  if (it == windows_.end() || it->printing) return false;
  // Tested and set under the same lock, so only one of two competing calls gets true.
  it->printing = true;
  return true;
}

void WindowRegistry::endPrint(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (auto& w : windows_) {
    if (w.label == label) w.printing = false;
  }
}

bool WindowRegistry::printing(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return std::any_of(windows_.begin(), windows_.end(),
                     [&](const WindowRecord& w) { return w.label == label && w.printing; });
}

std::vector<std::string> WindowRegistry::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(windows_.size());
  for (const auto& w : windows_) out.push_back(w.label);
  return out;
}

}  // namespace webshell
