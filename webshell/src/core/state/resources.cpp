#include "core/state/resources.hpp"

namespace webshell {

std::uint64_t ResourceTable::addImage(const RgbaImage& image) {
  std::lock_guard lock(mutex_);
  std::uint64_t rid = next_++;
  images_.emplace(rid, image);
  return rid;
}

std::optional<RgbaImage> ResourceTable::image(std::uint64_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = images_.find(rid);
  if (it == images_.end()) return std::nullopt;
  return it->second;
}

bool ResourceTable::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  return images_.erase(rid) > 0;
}

}  // namespace webshell
