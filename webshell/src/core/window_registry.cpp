#include "core/window_registry.hpp"

#include <algorithm>

namespace webshell {

namespace {
Error taken(std::string_view label) { return Error{"a window with label " + std::string(label) + " already exists"}; }
}  // namespace

Result<void> WindowRegistry::checkFree(std::string_view label) const {
  if (contains(label)) return taken(label);
  return success();
}

Result<void> WindowRegistry::add(std::string label) {
  std::lock_guard lock(mutex_);
  if (std::find(labels_.begin(), labels_.end(), label) != labels_.end()) return taken(label);
  labels_.push_back(std::move(label));
  return success();
}

bool WindowRegistry::remove(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto removed = std::erase(labels_, label);
  return removed > 0 && labels_.empty();
}

bool WindowRegistry::contains(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return std::find(labels_.begin(), labels_.end(), label) != labels_.end();
}

std::vector<std::string> WindowRegistry::labels() const {
  std::lock_guard lock(mutex_);
  return labels_;
}

}  // namespace webshell
