#include <cstring>
#include <string>

#include "platform/posix.hpp"
#include "webshell/bridge.hpp"

namespace webshell {

Result<BridgeKey> BridgeKey::generate() {
  std::array<std::uint8_t, kBytes> bytes{};
  if (int error = platform::fillRandom(bytes.data(), bytes.size())) {
    return Error{std::string("cannot generate the bridge key: ") + std::strerror(error)};
  }
  return fromBytes(bytes);
}

BridgeKey BridgeKey::fromBytes(const std::array<std::uint8_t, kBytes>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(kTextLength);
  for (std::uint8_t b : bytes) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0x0F]);
  }
  return BridgeKey(std::move(text));
}

bool BridgeKey::matches(std::string_view candidate) const {
  // The length is public; only the content must not leak through timing.
  if (candidate.size() != text_.size()) return false;
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    diff = static_cast<unsigned char>(
        diff | (static_cast<unsigned char>(text_[i]) ^ static_cast<unsigned char>(candidate[i])));
  }
  return diff == 0;
}

}  // namespace webshell
