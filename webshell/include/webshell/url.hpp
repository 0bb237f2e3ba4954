#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/result.hpp"

namespace webshell {

// An absolute address, split into its components. Scheme and host are kept in
// lower case; everything else as written.
struct Url {
  std::string scheme;
  std::string userinfo;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  bool hasAuthority = false;

  // Accepts "scheme:" followed by an optional "//authority", a path, a query
  // and a fragment. Rejects relative references, empty or malformed schemes,
  // bad ports, control characters and spaces.
  static Result<Url> parse(std::string_view text);

  // The serialised form. An authority with an empty path gets "/" as path
  // only for http and https, as browsers write them.
  [[nodiscard]] std::string toString() const;

  // "scheme://host[:port]" for addresses with an authority, empty otherwise.
  [[nodiscard]] std::string origin() const;

  bool operator==(const Url&) const = default;
};

}  // namespace webshell
