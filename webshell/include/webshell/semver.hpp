#pragma once

/// @file
/// Semantic versions.

#include <cstdint>
#include <string>
#include <string_view>

#include "webshell/result.hpp"

namespace webshell {

/// A semantic version, major.minor.patch[-pre-release][+build], parsed by the
/// rules of Semantic Versioning 2.0.0.
struct SemVer {
  std::uint64_t major = 0;    ///< incompatible changes
  std::uint64_t minor = 0;    ///< compatible additions
  std::uint64_t patch = 0;    ///< compatible fixes
  std::string preRelease;     ///< after "-", without it; empty when none
  std::string buildMetadata;  ///< after "+", without it; empty when none

  /// Fails, saying why, for a text that is not a version by those rules
  /// (leading zeros, empty identifiers, a missing part).
  static Result<SemVer> parse(std::string_view text);

  /// "major.minor.patch", the form the About panel shows.
  [[nodiscard]] std::string shortString() const;
  /// The full form, with pre-release and build metadata when present.
  [[nodiscard]] std::string toString() const;

  /// Every part equal, build metadata included.
  bool operator==(const SemVer&) const = default;
};

}  // namespace webshell
