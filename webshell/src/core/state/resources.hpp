#pragma once

// Objects that web content holds by number: images for now. The table lives
// in the application state for the life of the process.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "webshell/assets.hpp"

namespace webshell {

class ResourceTable {
 public:
  std::uint64_t addImage(const RgbaImage& image);
  [[nodiscard]] std::optional<RgbaImage> image(std::uint64_t rid) const;
  // False when nothing had that number.
  bool close(std::uint64_t rid);

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, RgbaImage> images_;
};

}  // namespace webshell
