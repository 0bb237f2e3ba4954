#include <gtest/gtest.h>

#include "webshell/bridge.hpp"

namespace webshell {
namespace {

const BridgeKey kKey = BridgeKey::fromBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
const OriginRules kRules{
    .schemeRoot = SchemeRoot{.scheme = "webshell", .host = "localhost", .origin = "webshell://localhost"},
    .baseAddress = std::nullopt,
    .contentSchemes = {}};
constexpr const char* kOwnPage = "webshell://localhost/";
constexpr const char* kRemotePage = "http://127.0.0.1:3000/";

std::string body(std::string_view command, std::string_view args = "{}") {
  return kKey.text() + "\n" + R"({"command":")" + std::string(command) + R"(","args":)" + std::string(args) + "}";
}

BridgeOutcome decide(const PermissionPolicy& policy, std::string_view bodyText, std::string_view page = kOwnPage,
                     std::string_view window = "main") {
  return decideBridgeRequest(BridgeDecisionInputs{.policy = policy, .key = kKey, .originRules = kRules},
                             BridgeMessage{.windowLabel = std::string(window),
                                           .webviewLabel = std::string(window),
                                           .pageUrl = std::string(page),
                                           .body = std::string(bodyText)});
}

// A compact name for an outcome, so that tables read as tables.
std::string describe(const BridgeOutcome& o) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, DropRequest>) return "drop";
        if constexpr (std::is_same_v<V, RefuseRequest>) return "refuse: " + v.text;
        if constexpr (std::is_same_v<V, ToGroup>) return "group " + v.group + " " + v.operation;
        if constexpr (std::is_same_v<V, ToAppCommandHandler>) return "app " + v.command;
        if constexpr (std::is_same_v<V, CollectChannel>) return "channel " + std::to_string(v.channelId);
      },
      o);
}

TEST(BridgeKey, IsFreshPerLaunchAndComparesWholeTexts) {
  auto a = BridgeKey::generate(), b = BridgeKey::generate();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->text().size(), 32u);
  EXPECT_EQ(a->text().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a->text(), b->text());
  EXPECT_TRUE(a->matches(a->text()));
  EXPECT_FALSE(a->matches(b->text()));
  EXPECT_FALSE(a->matches(a->text().substr(0, 31)));
  EXPECT_FALSE(a->matches(a->text() + "0"));
  EXPECT_FALSE(a->matches(""));
  EXPECT_EQ(kKey.text(), "0102030405060708090a0b0c0d0e0f10");
}

TEST(DecideBridgeRequest, WithoutTheRightKeyARequestIsDroppedBeforeAnythingElse) {
  const PermissionPolicy policy;
  std::string wrongKey = body("greet");
  wrongKey[0] = wrongKey[0] == 'f' ? 'e' : 'f';
  const std::string cases[] = {
      "",
      "garbage",
      wrongKey,
      kKey.text(),                                             // no line feed, no body
      kKey.text() + " " + R"({"command":"greet","args":{}})",  // wrong separator
      kKey.text().substr(1) + "\n" + R"({"command":"greet","args":{}})",
      "\n" + kKey.text() + "\n{}",
      R"({"key":")" + kKey.text() + R"(","command":"greet","args":{}})",
      std::string(1 << 21, 'x'),
  };
  for (const auto& c : cases) EXPECT_EQ(describe(decide(policy, c)), "drop") << c.substr(0, 60);
}

TEST(DecideBridgeRequest, TheProductsEmptyPolicyRefusesAllButOwnAppCommandsAndChannels) {
  const PermissionPolicy empty;
  struct Case {
    std::string body;
    const char* page;
    std::string outcome;
  };
  const Case cases[] = {
      {body("window:set_title", R"({"title":"x"})"), kOwnPage, "refuse: Command window:set_title not allowed by ACL"},
      {body("event:listen"), kOwnPage, "refuse: Command event:listen not allowed by ACL"},
      {body("app:version"), kOwnPage, "refuse: Command app:version not allowed by ACL"},
      {body("window:no_such_operation"), kOwnPage, "refuse: Command window:no_such_operation not allowed by ACL"},
      {body("nosuchgroup:op"), kOwnPage, "refuse: Command nosuchgroup:op not allowed by ACL"},
      {body("shell:open", R"({"path":"https://example.com"})"), kOwnPage,
       "refuse: Command shell:open not allowed by ACL"},
      {body("webview:print"), kOwnPage, "refuse: Command webview:print not allowed by ACL"},
      {body("window:start_dragging"), kOwnPage, "refuse: Command window:start_dragging not allowed by ACL"},
      {body("window:set_title"), kRemotePage, "refuse: Command window:set_title not allowed by ACL"},
      // application commands: unchecked from own content, refused from remote
      {body("greet"), kOwnPage, "app greet"},
      {body("greet"), "webshell://localhost/deep/page.html", "app greet"},
      {body("greet"), kRemotePage, "refuse: Command greet not allowed by ACL"},
      {body("greet"), "webshell://localhost.evil.net/", "refuse: Command greet not allowed by ACL"},
      // the channel collection passes without the policy, from anywhere
      {body("channel:fetch", R"({"id":3})"), kOwnPage, "channel 3"},
      {body("channel:fetch", R"({"id":3})"), kRemotePage, "channel 3"},
      // bad input with the right key is refused, not dropped
      {kKey.text() + "\nnot json", kOwnPage, "refuse: Invalid bridge message: not valid JSON (at byte 2)"},
      {body("x", "[]"), kOwnPage, "refuse: Invalid bridge message: \"args\" must be an object"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(decide(empty, c.body, c.page)), c.outcome) << c.body.substr(33);
}

// A frame inside the page is judged by its own origin: a remote frame in
// the own page gets what remote content gets, and a grant for its origin.
TEST(DecideBridgeRequest, AMessageFromASubFrameIsJudgedByTheFramesOrigin) {
  PermissionPolicy policy;
  policy.allowed["window:set_title"] = {GrantEntry{.origin = RemoteCondition{"http://127.0.0.1:3000"},
                                                   .windowPatterns = {"main"},
                                                   .webviewPatterns = {},
                                                   .scopeId = {}}};
  const SubFrame remote{"http://127.0.0.1:3000/f", "http", "127.0.0.1", 3000};
  const SubFrame own{"webshell://localhost/inner.html", "webshell", "localhost", 0};
  const SubFrame sandboxed{"webshell://localhost/inner.html", "", "", 0};
  struct Case {
    const char* command;
    const char* page;
    SubFrame frame;
    std::string outcome;
  };
  const Case cases[] = {
      {"greet", kOwnPage, remote, "refuse: Command greet not allowed by ACL"},
      {"greet", kRemotePage, own, "app greet"},
      {"greet", kOwnPage, sandboxed, "refuse: Command greet not allowed by ACL"},
      {"window:set_title", kOwnPage, remote, "group window set_title"},
      {"window:set_title", kOwnPage, own, "refuse: Command window:set_title not allowed by ACL"},
  };
  for (const auto& c : cases) {
    BridgeMessage message{
        .windowLabel = "main", .webviewLabel = "main", .pageUrl = c.page, .body = body(c.command), .subFrame = c.frame};
    EXPECT_EQ(describe(decideBridgeRequest(BridgeDecisionInputs{.policy = policy, .key = kKey, .originRules = kRules},
                                           message)),
              c.outcome)
        << c.command << " from " << c.frame.address << " in " << c.page;
  }
}

TEST(DecideBridgeRequest, GrantsLetRequestsThroughByOriginAndLabel) {
  PermissionPolicy policy;
  auto own =
      GrantEntry{.origin = OwnContentCondition{}, .windowPatterns = {"main"}, .webviewPatterns = {}, .scopeId = {}};
  auto remote = GrantEntry{.origin = RemoteCondition{"http://127.0.0.1:3000"},
                           .windowPatterns = {"*"},
                           .webviewPatterns = {},
                           .scopeId = {}};
  policy.allowed["window:set_title"] = {own};
  policy.allowed["event:listen"] = {own, remote};
  policy.allowed["greet"] = {remote};
  policy.allowed["channel:fetch"] = {};
  policy.denied["event:listen"] = {};

  struct Case {
    const char* command;
    const char* page;
    const char* window;
    std::string outcome;
  };
  const Case cases[] = {
      {"window:set_title", kOwnPage, "main", "group window set_title"},
      {"window:set_title", kOwnPage, "second", "refuse: Command window:set_title not allowed by ACL"},
      {"window:set_title", kRemotePage, "main", "refuse: Command window:set_title not allowed by ACL"},
      {"event:listen", kOwnPage, "main", "refuse: Command event:listen not allowed by ACL"},  // denied
      {"greet", kRemotePage, "any", "app greet"},
      {"greet", "http://127.0.0.1:3001/", "any", "refuse: Command greet not allowed by ACL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(decide(policy, body(c.command), c.page, c.window)), c.outcome) << c.command << " " << c.page;
  }

  // With checkAppCommands, own content needs a grant too.
  policy.checkAppCommands = true;
  EXPECT_EQ(describe(decide(policy, body("greet"), kOwnPage)), "refuse: Command greet not allowed by ACL");
  policy.allowed["greet"].push_back(own);
  EXPECT_EQ(describe(decide(policy, body("greet"), kOwnPage)), "app greet");
}

TEST(DecideBridgeRequest, AGroupOutcomeCarriesArgumentsAndGrants) {
  PermissionPolicy policy;
  policy.allowed["window:set_title"] = {
      GrantEntry{.origin = OwnContentCondition{}, .windowPatterns = {"main"}, .webviewPatterns = {}, .scopeId = 5}};
  auto outcome = decide(policy, body("window:set_title", R"({"title":"Hello"})"));
  ASSERT_TRUE(std::holds_alternative<ToGroup>(outcome));
  const auto& to = std::get<ToGroup>(outcome);
  EXPECT_EQ(to.command, "window:set_title");
  EXPECT_EQ(to.args["title"], "Hello");
  ASSERT_EQ(to.grants.size(), 1u);
  EXPECT_EQ(to.grants[0].scopeId, 5u);
}

TEST(RefusalTexts, AreExact) {
  EXPECT_EQ(notAllowedText("window:set_title"), "Command window:set_title not allowed by ACL");
  EXPECT_EQ(notFoundText("greet"), "Command greet not found");
}

}  // namespace
}  // namespace webshell
