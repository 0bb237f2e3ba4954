#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "webshell/result.hpp"

namespace webshell {

// A semantic version, major.minor.patch[-pre-release][+build], parsed by the
// rules of Semantic Versioning 2.0.0.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string preRelease;
  std::string buildMetadata;

  static Result<SemVer> parse(std::string_view text);

  // "major.minor.patch", the form the About panel shows.
  [[nodiscard]] std::string shortString() const;
  // The full form, with pre-release and build metadata when present.
  [[nodiscard]] std::string toString() const;

  bool operator==(const SemVer&) const = default;
};

}  // namespace webshell
