/*
 * Turns version text into a SemVer and back. The parse cuts from the end inwards: build metadata
 * after the first '+', then the pre-release after the first '-', and what remains must be three
 * numbers separated by dots. Each piece goes through a checking helper, and the first failure ends
 * the parse with an error that names the piece.
 */
#include "webshell/semver.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace webshell {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

Result<std::uint64_t> parseNumber(std::string_view s, const char* what) {
  // The empty test is needed because all_of is true for an empty range. With digits alone left,
  // from_chars below can fail only when the value exceeds 64 bits.
  if (s.empty() || !std::all_of(s.begin(), s.end(), isDigit)) {
    return Error{std::string("invalid version: ") + what + " is not a number"};
  }
  if (s.size() > 1 && s.front() == '0') return Error{std::string("invalid version: ") + what + " has a leading zero"};
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{}) return Error{std::string("invalid version: ") + what + " is too large"};
  return value;
}

// Dot-separated identifiers, none empty; numeric ones without leading zeros
// when `numericRule` is set (pre-release only).
Result<void> checkIdentifiers(std::string_view s, bool numericRule, const char* what) {
  std::size_t start = 0;
  while (true) {
    // For "a.b" the first pass checks "a" and the second "b". After a trailing dot, start equals
    // the size, so the last identifier is empty and is refused.
    auto dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty() || !std::all_of(id.begin(), id.end(), isIdentChar)) {
      return Error{std::string("invalid version: malformed ") + what};
    }
    if (numericRule && id.size() > 1 && id.front() == '0' && std::all_of(id.begin(), id.end(), isDigit)) {
      return Error{std::string("invalid version: ") + what + " has a leading zero"};
    }
    if (dot == std::string_view::npos) return success();
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The '+' is cut before the '-' because build metadata may hold hyphens: "1.2.3+a-b" has no
  // pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.buildMetadata = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (auto r = checkIdentifiers(v.buildMetadata, false, "build metadata"); !r) return r.error();
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.preRelease = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (auto r = checkIdentifiers(v.preRelease, true, "pre-release"); !r) return r.error();
  }
  auto d1 = core.find('.');
  auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos) {
    return Error{"invalid version: expected major.minor.patch"};
  }
  auto major = parseNumber(core.substr(0, d1), "major");
  if (!major) return major.error();
  auto minor = parseNumber(core.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return minor.error();
  auto patch = parseNumber(core.substr(d2 + 1), "patch");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemVer::shortString() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string SemVer::toString() const {
  std::string out = shortString();
  if (!preRelease.empty()) out += "-" + preRelease;
  if (!buildMetadata.empty()) out += "+" + buildMetadata;
  return out;
}

}  // namespace webshell
