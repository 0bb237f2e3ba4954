#include <gtest/gtest.h>

#include "webshell/bridge.hpp"

namespace webshell {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(GlobMatches, FollowsTheDocumentedSyntax) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},   // case-sensitive
      {"main", "main ", false},  // whole text
      {"main", "mai", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"", "", true},
      {"", "x", false},
      {"win-*", "win-", true},
      {"win-*", "win-42", true},
      {"win-*", "xwin-42", false},
      {"*-panel", "left-panel", true},
      {"*-panel", "left-panel-2", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"?", "x", true},
      {"?", "", false},
      {"?", "xy", false},
      {"?", "\xc3\xa9", true},  // one code point, two bytes
      {"??", "\xc3\xa9", false},
      {"w?n", "win", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"a\\?", "a?", true},
      {"a\\?", "ab", false},
      {"trailing\\", "trailing\\", true},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(globMatches(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

struct UrlCase {
  const char* pattern;
  const char* address;
  bool matches;
};

TEST(UrlPatternMatches, MatchesPartByPartAndIsNotFooledByLookAlikes) {
  const UrlCase cases[] = {
      {"https://example.com", "https://example.com/", true},
      {"https://example.com", "https://example.com/any/path?q=1#f", true},
      {"https://example.com", "http://example.com/", false},
      {"https://example.com", "https://example.com:8443/", false},  // no port: default only
      {"https://example.com", "https://example.com:443/", true},
      {"https://example.com:*", "https://example.com:8443/", true},
      {"http://127.0.0.1:3000", "http://127.0.0.1:3000/", true},
      {"http://127.0.0.1:3000", "http://127.0.0.1:3001/", false},
      {"https://EXAMPLE.com", "https://example.COM/", true},  // hosts compare in lower case
      {"https://*.example.com", "https://api.example.com/", true},
      {"https://*.example.com", "https://example.com/", false},
      {"https://*.example.com", "https://evil.com/x.example.com/", false},
      {"https://*.example.com", "https://evil.com/?.example.com", false},
      {"https://example.com", "https://example.com.evil.net/", false},
      {"https://example.com", "https://example.com@evil.net/", false},  // user-info trick
      {"https://example.com", "https://user@example.com/", true},       // user-info plays no part
      {"https://example.com/app/*", "https://example.com/app/page", true},
      {"https://example.com/app/*", "https://example.com/apple", false},
      {"https://example.com/app/*", "https://example.com/other?/app/x", false},
      {"https://example.com/", "https://example.com", true},  // empty path is "/"
      {"https://example.com/p?x=*", "https://example.com/p?x=1", true},
      {"https://example.com/p", "https://example.com/p#frag", true},
      {"*://example.com", "http://example.com/", true},
      {"*://example.com", "ftp://example.com/", true},
      {"http://[::1]:8080", "http://[::1]:8080/", true},
      {"http://[::1]", "http://[::1]:8080/", false},
      {"example.com", "https://example.com/", false},  // no "://": matches nothing
      {"https://*", "about:blank", false},             // no authority
      {"https://*", "not an address", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(urlPatternMatches(c.pattern, std::string_view(c.address)), c.matches) << c.pattern << " vs " << c.address;
  }
}

}  // namespace
}  // namespace webshell
