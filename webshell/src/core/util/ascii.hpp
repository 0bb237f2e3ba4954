#pragma once

// ASCII case folding for the parts of addresses that are case-insensitive
// (schemes, hosts). Bytes outside A-Z pass through, so UTF-8 is left alone.

#include <string>
#include <string_view>

namespace webshell {

constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string asciiLowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

}  // namespace webshell
