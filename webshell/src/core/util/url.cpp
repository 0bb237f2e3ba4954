/*
 * Splits an address into scheme, userinfo, host, port, path, query and fragment, and joins them
 * again. The parse narrows one view step by step, so the order of the cuts decides which part a
 * delimiter belongs to. Scheme and host are lowered in case; the other text parts are kept as
 * written. Port, query and fragment stay unset when absent, which the writing methods rely on to
 * leave out their delimiters.
 */
#include "webshell/url.hpp"

#include <algorithm>
#include <charconv>

#include "core/util/ascii.hpp"

namespace webshell {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool validHost(std::string_view host) {
  if (host.empty()) return true;  // e.g. "file:///tmp"
  // A bracketed host needs at least one character inside, so "[]" is refused; the characters
  // allowed inside are hex digits, ':' and '.'.
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 3) return false;
    return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
      return isDigit(c) || (asciiLower(c) >= 'a' && asciiLower(c) <= 'f') || c == ':' || c == '.';
    });
  }
  return std::all_of(host.begin(), host.end(), [](char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
  });
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  // Read as unsigned so that bytes from 0x80 up are not negative, which would make them count as
  // control characters.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return Error{"invalid address: contains a space or control character"};
  }
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return Error{"invalid address: missing scheme"};
  std::string_view scheme = text.substr(0, colon);
  if (!isAlpha(scheme.front()) || !std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
      })) {
    return Error{"invalid address: malformed scheme"};
  }

  Url url;
  url.scheme = asciiLowered(scheme);
  std::string_view rest = text.substr(colon + 1);

  // The fragment goes first because a '?' after '#' belongs to it: "#b?c" is the fragment "b?c"
  // with no query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  if (rest.starts_with("//")) {
    url.hasAuthority = true;
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);

    // The last '@' ends the userinfo, so "a@b@host" gives "a@b" and "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      url.userinfo = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    // A port follows the last ':' unless that colon is inside an IPv6 literal.
    auto portColon = authority.rfind(':');
    // In "[::1]" a ']' follows the last colon, so the whole text is the host; "[::1]:80" splits
    // into "[::1]" and 80.
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
      host = authority.substr(0, portColon);
      std::string_view port = authority.substr(portColon + 1);
      // A colon with nothing after it leaves the port unset, so "host:" is written back as "host".
      if (!port.empty()) {
        if (!std::all_of(port.begin(), port.end(), isDigit)) return Error{"invalid address: malformed port"};
        unsigned value = 0;
        auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc{} || ptr != port.data() + port.size() || value > 65535) {
          return Error{"invalid address: port out of range"};
        }
        url.port = static_cast<std::uint16_t>(value);
      }
    }
    if (!validHost(host)) return Error{"invalid address: malformed host"};
    url.host = asciiLowered(host);
    if ((url.scheme == "http" || url.scheme == "https") && url.host.empty()) {
      return Error{"invalid address: missing host"};
    }
  }
  url.path = std::string(rest);
  return url;
}

std::string Url::toString() const {
  std::string out = scheme + ":";
  if (hasAuthority) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += ":" + std::to_string(*port);
    if (path.empty() && (scheme == "http" || scheme == "https")) out += "/";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (!hasAuthority) return {};
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

}  // namespace webshell
