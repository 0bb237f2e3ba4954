#pragma once

/// @file
/// Absolute addresses, parsed into their components.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/result.hpp"

namespace webshell {

/// An absolute address, split into its components. Scheme and host are kept in
/// lower case; everything else as written.
struct Url {
  std::string scheme;                   ///< lower case, without the ":"
  std::string userinfo;                 ///< before the "@" of the authority, as written
  std::string host;                     ///< lower case; "[...]" for IPv6
  std::optional<std::uint16_t> port;    ///< none when the address names none
  std::string path;                     ///< as written, possibly empty
  std::optional<std::string> query;     ///< after "?", without it
  std::optional<std::string> fragment;  ///< after "#", without it
  bool hasAuthority = false;            ///< whether "//" followed the scheme

  /// Accepts "scheme:" followed by an optional "//authority", a path, a query
  /// and a fragment. Rejects relative references, empty or malformed schemes,
  /// bad ports, control characters and spaces.
  static Result<Url> parse(std::string_view text);

  /// The serialised form. An authority with an empty path gets "/" as path
  /// only for http and https, as browsers write them.
  [[nodiscard]] std::string toString() const;

  /// "scheme://host[:port]" for addresses with an authority, empty otherwise.
  [[nodiscard]] std::string origin() const;

  /// Component by component.
  bool operator==(const Url&) const = default;
};

}  // namespace webshell
