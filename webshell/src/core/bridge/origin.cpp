#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "webshell/bridge.hpp"

#include "core/util/ascii.hpp"

namespace webshell {
namespace {

// Same scheme and the same authority, user-info and port included: then the
// address can be written relative to the base.
bool relativeTo(const Url& page, const Url& base) {
  return base.hasAuthority && page.hasAuthority && page.scheme == base.scheme && page.userinfo == base.userinfo &&
         page.host == base.host && page.port == base.port;
}

// The origin's host as an address writes it: an IPv6 one in brackets.
std::string addressHost(const SubFrame& frame) {
  std::string host = asciiLowered(frame.originHost);
  if (host.find(':') != std::string::npos && !host.starts_with('[')) host = "[" + host + "]";
  return host;
}

// A sub-frame's address stands for its security origin only when both name
// the same scheme, host and port; anything else (about:blank or srcdoc with
// an inherited origin, say) is judged by the origin alone.
bool addressAgrees(const Url& address, const SubFrame& frame) {
  return address.hasAuthority && address.scheme == asciiLowered(frame.originScheme) &&
         address.host == addressHost(frame) && address.port.value_or(0) == frame.originPort;
}

std::string originAddress(const SubFrame& frame) {
  std::string text = frame.originScheme + "://" + addressHost(frame);
  if (frame.originPort != 0) text += ":" + std::to_string(frame.originPort);
  return text + "/";
}

}  // namespace

RequestOrigin messageOrigin(const BridgeMessage& message, const OriginRules& rules) {
  if (!message.subFrame) return requestOrigin(message.pageUrl, rules);
  const SubFrame& frame = *message.subFrame;
  // An opaque origin is no one's: "null", as the web writes it, matches no
  // pattern.
  if (frame.originScheme.empty()) return RemoteContent{"null"};
  auto address = Url::parse(frame.address);
  if (address && addressAgrees(address.value(), frame)) return requestOrigin(frame.address, rules);
  return requestOrigin(originAddress(frame), rules);
}

RequestOrigin requestOrigin(std::string_view pageUrl, const OriginRules& rules) {
  auto remote = [&] { return RequestOrigin{RemoteContent{std::string(pageUrl)}}; };
  auto parsed = Url::parse(pageUrl);
  if (!parsed) return remote();
  const Url& page = parsed.value();

  // 1. The private scheme with the scheme root's host.
  if (page.hasAuthority && page.scheme == asciiLowered(rules.schemeRoot.scheme) &&
      page.host == asciiLowered(rules.schemeRoot.host)) {
    return OwnContent{};
  }

  // 2. Relative to the base address. When the base is the scheme root
  // itself, every such address has already passed the first test.
  if (rules.baseAddress && relativeTo(page, *rules.baseAddress)) return OwnContent{};

  // 3. A scheme with a content handler of the application's own.
  if (std::any_of(rules.contentSchemes.begin(), rules.contentSchemes.end(),
                  [&](const std::string& s) { return asciiLowered(s) == page.scheme; })) {
    return OwnContent{};
  }
  return remote();
}

}  // namespace webshell
