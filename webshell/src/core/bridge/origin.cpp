#include <algorithm>
#include <string>
#include <string_view>

#include "webshell/bridge.hpp"

#include "core/ascii.hpp"

namespace webshell {
namespace {

// Same scheme and the same authority, user-info and port included: then the
// address can be written relative to the base.
bool relativeTo(const Url& page, const Url& base) {
  return base.hasAuthority && page.hasAuthority && page.scheme == base.scheme && page.userinfo == base.userinfo &&
         page.host == base.host && page.port == base.port;
}

}  // namespace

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
