#include <gtest/gtest.h>

#include <vector>

#include "webshell/assets.hpp"

namespace webshell {
namespace {

TEST(RgbaImage, RefusesSizesThatDoNotMatchThePixels) {
  std::vector<std::uint8_t> pixels(2 * 3 * 4);
  EXPECT_TRUE(RgbaImage::make(2, 3, pixels).ok());
  struct Case {
    std::uint32_t w, h;
    std::size_t bytes;
  } bad[] = {{0, 3, 0}, {2, 0, 0}, {2, 3, 23}, {2, 3, 25}, {3, 2, 4}, {0xFFFFFFFF, 0xFFFFFFFF, 24}};
  for (const auto& c : bad) {
    std::vector<std::uint8_t> p(c.bytes);
    EXPECT_FALSE(RgbaImage::make(c.w, c.h, p).ok()) << c.w << "x" << c.h << " with " << c.bytes;
  }
}

}  // namespace
}  // namespace webshell
