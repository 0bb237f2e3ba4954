#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "webshell/bridge.hpp"

namespace webshell {
namespace {

OriginRules schemeRules() {
  return OriginRules{
      .schemeRoot = SchemeRoot{.scheme = "webshell", .host = "localhost", .origin = "webshell://localhost"},
      .baseAddress = std::nullopt,
      .contentSchemes = {}};
}

bool isOwn(std::string_view url, const OriginRules& rules) {
  return std::holds_alternative<OwnContent>(requestOrigin(url, rules));
}

TEST(RequestOrigin, OwnContentIsThePrivateSchemeWithItsHostAndNothingElse) {
  const auto rules = schemeRules();
  struct Case {
    const char* url;
    bool own;
  };
  const Case cases[] = {
      {"webshell://localhost", true},
      {"webshell://localhost/", true},
      {"webshell://localhost/index.html", true},
      {"webshell://localhost/deep/path/page?x=1#top", true},
      {"WEBSHELL://LOCALHOST/", true},       // scheme and host compare in lower case
      {"webshell://localhost:8080/", true},  // same scheme and host, by the first test
      // development server and other schemes
      {"http://localhost:3000/", false},
      {"http://127.0.0.1:3000/", false},
      {"https://localhost/", false},
      {"file:///index.html", false},
      {"about:blank", false},
      {"data:text/html,<h1>x</h1>", false},
      // look-alikes
      {"webshell://localhost.evil.net/", false},
      {"webshell://localhostx/", false},
      {"webshell://evil.net/localhost", false},
      {"webshell://localhost@evil.net/", false},  // user-info trick: the host is evil.net
      {"http://webshell://localhost@evil.net/", false},
      {"webshellx://localhost/", false},
      {"xwebshell://localhost/", false},
      {"webshell:localhost", false},  // no authority
      {"", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isOwn(c.url, rules), c.own) << c.url;
}

TEST(RequestOrigin, RemoteCarriesTheFullAddress) {
  auto origin = requestOrigin("http://127.0.0.1:3000/a/b?c#d", schemeRules());
  ASSERT_TRUE(std::holds_alternative<RemoteContent>(origin));
  EXPECT_EQ(std::get<RemoteContent>(origin).url, "http://127.0.0.1:3000/a/b?c#d");
}

TEST(RequestOrigin, AWebBaseAddressMakesItsOwnSchemeAndAuthorityOwn) {
  auto rules = schemeRules();
  rules.baseAddress = Url::parse("http://localhost:3000/").value();
  EXPECT_TRUE(isOwn("http://localhost:3000/", rules));
  EXPECT_TRUE(isOwn("http://localhost:3000/any/path", rules));
  EXPECT_TRUE(isOwn("webshell://localhost/", rules));  // the first test still holds
  EXPECT_FALSE(isOwn("http://localhost:3001/", rules));
  EXPECT_FALSE(isOwn("https://localhost:3000/", rules));
  EXPECT_FALSE(isOwn("http://localhost:3000.evil.net/", rules));
  EXPECT_FALSE(isOwn("http://localhost:3000@evil.net/", rules));
  EXPECT_FALSE(isOwn("http://user@localhost:3000/", rules));  // cannot be written relative to the base
}

TEST(RequestOrigin, SchemesWithTheApplicationsOwnHandlerAreOwn) {
  auto rules = schemeRules();
  EXPECT_FALSE(isOwn("appdata://anything/x", rules));
  rules.contentSchemes = {"appdata"};
  EXPECT_TRUE(isOwn("appdata://anything/x", rules));
  EXPECT_TRUE(isOwn("APPDATA:/x", rules));
  EXPECT_FALSE(isOwn("appdatax://anything/x", rules));
}

// A sub-frame is judged by its own origin, whatever page holds it: the
// result is the origin's own/remote and the text patterns are matched
// against.
TEST(MessageOrigin, ASubFrameIsJudgedByItsOwnOriginNotThePages) {
  struct Case {
    const char* page;
    std::optional<SubFrame> frame;
    const char* expected;  // "own", or the remote text
  };
  const Case cases[] = {
      {"webshell://localhost/", std::nullopt, "own"},
      {"https://example.com/a", std::nullopt, "https://example.com/a"},
      // A remote frame inside the own page is remote, with its full address.
      {"webshell://localhost/", SubFrame{"https://ads.example/f?x=1", "https", "ads.example", 0},
       "https://ads.example/f?x=1"},
      {"webshell://localhost/", SubFrame{"http://127.0.0.1:3000/x", "http", "127.0.0.1", 3000},
       "http://127.0.0.1:3000/x"},
      // An own frame inside a remote page is own.
      {"https://example.com/", SubFrame{"webshell://localhost/inner.html", "webshell", "localhost", 0}, "own"},
      // about:blank and srcdoc frames take the origin they inherit.
      {"webshell://localhost/", SubFrame{"about:blank", "webshell", "localhost", 0}, "own"},
      {"webshell://localhost/", SubFrame{"about:srcdoc", "https", "evil.example", 0}, "https://evil.example/"},
      // An address that names another origin than the frame's does not
      // stand for it.
      {"webshell://localhost/", SubFrame{"webshell://localhost/", "https", "evil.example", 0}, "https://evil.example/"},
      {"webshell://localhost/", SubFrame{"https://evil.example:8443/p", "https", "evil.example", 0},
       "https://evil.example/"},
      {"webshell://localhost/", SubFrame{"http://[::1]:3000/p", "http", "::1", 3000}, "http://[::1]:3000/p"},
      {"webshell://localhost/", SubFrame{"data:text/html,x", "http", "::1", 3000}, "http://[::1]:3000/"},
      // A sandboxed frame's opaque origin is no one's, whatever its address.
      {"webshell://localhost/", SubFrame{"webshell://localhost/", "", "", 0}, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + (c.frame ? c.frame->address : "(top frame)"));
    const RequestOrigin origin = messageOrigin(BridgeMessage{.pageUrl = c.page, .subFrame = c.frame}, schemeRules());
    const std::string got = std::holds_alternative<OwnContent>(origin) ? "own" : std::get<RemoteContent>(origin).url;
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace webshell
