#include <gtest/gtest.h>

#include "webshell/bridge.hpp"
#include "webshell/policy.hpp"

namespace webshell {
namespace {

GrantEntry own(std::vector<std::string> windows, std::vector<std::string> webviews,
               std::optional<std::uint64_t> scope = {}) {
  return GrantEntry{.origin = OwnContentCondition{},
                    .windowPatterns = std::move(windows),
                    .webviewPatterns = std::move(webviews),
                    .scopeId = scope};
}
GrantEntry remote(std::string pattern, std::vector<std::string> windows, std::vector<std::string> webviews) {
  return GrantEntry{.origin = RemoteCondition{std::move(pattern)},
                    .windowPatterns = std::move(windows),
                    .webviewPatterns = std::move(webviews),
                    .scopeId = {}};
}

// A made-up policy: nothing like it ships, but it shows each rule at work.
PermissionPolicy madeUpPolicy() {
  PermissionPolicy p;
  p.allowed["window:set_title"] = {own({"main"}, {}, 7), remote("https://app.example.com", {"main"}, {})};
  p.allowed["window:close"] = {own({}, {"panel-*"})};
  p.allowed["event:listen"] = {own({"main"}, {}), remote("http://127.0.0.1:3000", {}, {"*"})};
  p.allowed["shell:open"] = {own({"main"}, {})};
  p.denied["shell:open"] = {};    // denied wins over allowed
  p.allowed["app:version"] = {};  // held, but no entry admits anything
  p.allowed["greet"] = {own({"main"}, {})};
  return p;
}

struct Case {
  const char* command;
  const char* window;
  const char* webview;
  RequestOrigin origin;
  std::size_t grants;  // 0 means refused
};

TEST(FindGrants, KeepsEntriesWhoseOriginAndOneLabelPatternMatch) {
  const PermissionPolicy policy = madeUpPolicy();
  const RemoteContent appSite{"https://app.example.com/index.html"};
  const RemoteContent lookAlike{"https://app.example.com.evil.net/"};
  const RemoteContent devServer{"http://127.0.0.1:3000/"};
  const Case cases[] = {
      // own content, window pattern
      {"window:set_title", "main", "main", OwnContent{}, 1},
      {"window:set_title", "other", "other", OwnContent{}, 0},
      // remote, by URL pattern, window pattern
      {"window:set_title", "main", "main", appSite, 1},
      {"window:set_title", "main", "main", lookAlike, 0},
      {"window:set_title", "other", "main", appSite, 0},
      // web-view pattern alone is enough
      {"window:close", "anything", "panel-left", OwnContent{}, 1},
      {"window:close", "anything", "sidebar", OwnContent{}, 0},
      {"window:close", "panel-left", "sidebar", OwnContent{}, 0},  // the pattern is for web views only
      {"window:close", "anything", "panel-left", appSite, 0},      // an own-content entry never admits remote
      // both entries can be kept
      {"event:listen", "main", "main", OwnContent{}, 1},
      {"event:listen", "main", "main", devServer, 1},
      {"event:listen", "x", "y", devServer, 1},
      {"event:listen", "x", "y", appSite, 0},
      // denied refuses whatever allowed says
      {"shell:open", "main", "main", OwnContent{}, 0},
      // held with no entries: refused
      {"app:version", "main", "main", OwnContent{}, 0},
      // not held at all, in a known group, an unknown group, or none
      {"window:maximize", "main", "main", OwnContent{}, 0},
      {"nosuch:thing", "main", "main", OwnContent{}, 0},
      // exact text: no normalisation of the command
      {"Window:set_title", "main", "main", OwnContent{}, 0},
      {"window:set_title ", "main", "main", OwnContent{}, 0},
      {"greet", "main", "main", OwnContent{}, 1},
  };
  for (const auto& c : cases) {
    auto grants = policy.findGrants(c.command, c.window, c.webview, c.origin);
    if (c.grants == 0) {
      EXPECT_FALSE(grants.has_value()) << c.command << " " << c.window << "/" << c.webview;
    } else {
      ASSERT_TRUE(grants.has_value()) << c.command << " " << c.window << "/" << c.webview;
      EXPECT_EQ(grants->size(), c.grants) << c.command;
    }
  }
}

TEST(FindGrants, ReturnsTheEntriesThemselvesWithTheirScopes) {
  const PermissionPolicy policy = madeUpPolicy();
  auto grants = policy.findGrants("window:set_title", "main", "main", OwnContent{});
  ASSERT_TRUE(grants);
  ASSERT_EQ(grants->size(), 1u);
  EXPECT_EQ(grants->front().scopeId, 7u);
  EXPECT_TRUE(std::holds_alternative<OwnContentCondition>(grants->front().origin));
}

TEST(FindGrants, TheEmptyPolicyRefusesEverything) {
  const PermissionPolicy empty;
  for (const char* command :
       {"window:set_title", "event:listen", "app:version", "shell:open", "channel:fetch", "greet"}) {
    EXPECT_FALSE(empty.findGrants(command, "main", "main", OwnContent{})) << command;
    EXPECT_FALSE(empty.findGrants(command, "main", "main", RemoteContent{"http://127.0.0.1:3000/"})) << command;
  }
}

}  // namespace
}  // namespace webshell
