#include <cstddef>
#include <string>
#include <string_view>

#include "webshell/bridge.hpp"

#include "core/util/ascii.hpp"

namespace webshell {
namespace {

// Length of the UTF-8 sequence that starts at text[i]; a stray byte counts
// as one character so that '?' still moves on.
std::size_t charLength(std::string_view text, std::size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  std::size_t len = 1;
  while (len < n && i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
  return len;
}

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

struct UrlPattern {
  std::string_view scheme;
  std::string host;  // lower case
  std::optional<std::string_view> port;
  std::optional<std::string_view> path;
};

std::optional<UrlPattern> splitUrlPattern(std::string_view pattern) {
  auto sep = pattern.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  UrlPattern out;
  out.scheme = pattern.substr(0, sep);
  std::string_view rest = pattern.substr(sep + 3);
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) out.path = rest.substr(slash);
  std::string_view host = authority;
  std::size_t searchFrom = 0;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    searchFrom = close;
  }
  if (auto colon = authority.find(':', searchFrom); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    out.port = authority.substr(colon + 1);
  }
  out.host = asciiLowered(host);
  return out;
}

}  // namespace

// Classic two-pointer glob: on a mismatch, go back to the last '*' and let it
// swallow one more character. Linear in practice, quadratic at worst, never
// exponential.
bool globMatches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      if (pattern[p] == '?') {
        ++p;
        t += charLength(text, t);
        continue;
      }
      std::size_t lit = p;
      if (pattern[p] == '\\' && p + 1 < pattern.size()) lit = p + 1;
      if (pattern[lit] == text[t]) {
        p = lit + 1;
        ++t;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    starT += charLength(text, starT);
    t = starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool urlPatternMatches(std::string_view pattern, const Url& address) {
  if (!address.hasAuthority) return false;
  auto parts = splitUrlPattern(pattern);
  if (!parts) return false;
  if (!globMatches(asciiLowered(parts->scheme), address.scheme)) return false;
  if (!globMatches(parts->host, address.host)) return false;

  if (!parts->port) {
    if (address.port && address.port != defaultPort(address.scheme)) return false;
  } else if (*parts->port != "*") {
    auto port = address.port ? address.port : defaultPort(address.scheme);
    if (!port || !globMatches(*parts->port, std::to_string(*port))) return false;
  }

  if (parts->path) {
    std::string target = address.path.empty() ? "/" : address.path;
    if (address.query) target += "?" + *address.query;
    if (!globMatches(*parts->path, target)) return false;
  }
  return true;
}

bool urlPatternMatches(std::string_view pattern, std::string_view address) {
  auto url = Url::parse(address);
  return url.ok() && urlPatternMatches(pattern, url.value());
}

}  // namespace webshell
