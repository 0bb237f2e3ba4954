// The bridge inside a built application, with a recording stand-in for the
// platform: what a page's message leads to, from the key to the reply.

#include <gtest/gtest.h>

#include <deque>
#include <regex>
#include <thread>

#include "bridge_fixture.hpp"

namespace webshell {

namespace {

TEST_F(BridgeHostTest, InjectsTheBridgeFirstThenTheGroupsPageScripts) {
  build(PermissionPolicy{});
  ASSERT_GE(runtime->scripts.size(), 3u);
  EXPECT_TRUE(runtime->scripts[0].starts_with("// The bridge"));
  EXPECT_TRUE(runtime->scripts[0].ends_with("\"});\n"));
  auto has = [&](std::string_view needle) {
    return std::any_of(runtime->scripts.begin() + 1, runtime->scripts.end(),
                       [&](const std::string& s) { return s.find(needle) != std::string::npos; });
  };
  // The shell facility brings its own link script; none is registered here.
  EXPECT_FALSE(has("'shell:open'"));
  EXPECT_TRUE(has("'window:start_dragging'"));
  EXPECT_TRUE(has("'webview:print'"));
  for (std::size_t i = 1; i < runtime->scripts.size(); ++i) EXPECT_EQ(runtime->scripts[i].find(key), std::string::npos);
}

TEST_F(BridgeHostTest, TheEmptyPolicyRefusesAndNothingReachesTheWindow) {
  build(PermissionPolicy{});
  auto a = send(request("window:set_title", R"({"title":"changed"})"));
  EXPECT_EQ(a->error, "Command window:set_title not allowed by ACL");
  EXPECT_TRUE(runtime->titles.empty());
  EXPECT_EQ(send(request("greet"))->error, "Command greet not found");
  EXPECT_EQ(send(request("greet"), "http://127.0.0.1:3000/")->error, "Command greet not allowed by ACL");
  EXPECT_EQ(send(request("channel:fetch", R"({"id":9})"))->error, "Channel 9 not found");
}

TEST_F(BridgeHostTest, AGrantReachesTheGroupAndAnUnknownOperationIsThenNotFound) {
  PermissionPolicy policy;
  auto own =
      GrantEntry{.origin = OwnContentCondition{}, .windowPatterns = {"main"}, .webviewPatterns = {}, .scopeId = {}};
  policy.allowed["window:set_title"] = {own};
  policy.allowed["app:version"] = {own};
  policy.allowed["window:no_such_operation"] = {own};
  policy.allowed["event:listen"] = {own};
  build(std::move(policy));

  auto title = send(request("window:set_title", R"({"title":"granted"})"));
  EXPECT_TRUE(title->answered);
  EXPECT_EQ(title->value, nlohmann::json(nullptr));
  EXPECT_EQ(runtime->titles, std::vector<std::string>{"granted"});
  EXPECT_EQ(send(request("window:set_title", R"({"title":5})"))->error,
            "Command window:set_title: \"title\" must be a string");
  EXPECT_EQ(send(request("app:version"))->value, nlohmann::json("0.0.0"));
  EXPECT_EQ(send(request("window:no_such_operation"))->error, "Command window:no_such_operation not found");
  EXPECT_EQ(send(request("event:listen"))->error, "Command event:listen: \"event\" must be an event name");
  // The same grant does not hold for a remote page.
  EXPECT_EQ(send(request("app:version"), "http://127.0.0.1:3000/")->error, "Command app:version not allowed by ACL");
}

TEST_F(BridgeHostTest, AGrantedPathOperationAnswersFromTheRuntimesDirectories) {
  PermissionPolicy policy;
  policy.allowed["path:resolve_directory"] = {
      GrantEntry{.origin = OwnContentCondition{}, .windowPatterns = {"main"}, .webviewPatterns = {}, .scopeId = {}}};
  build(std::move(policy));
  runtime->bases.cache = "/var/cache/tester";

  EXPECT_EQ(send(request("path:resolve_directory", R"({"directory":"appCache"})"))->value,
            nlohmann::json("/var/cache/tester/org.webshell.host-test"));
  EXPECT_EQ(send(request("path:join", R"({"paths":["a","b"]})"))->error, "Command path:join not allowed by ACL");
}

TEST_F(BridgeHostTest, RegisteredCommandsAnswerAndRepliesFromOtherThreadsArePostedBack) {
  Builder builder;
  builder.command("later", [](const AppHandle&, const Invocation& inv, Reply reply) {
    std::thread([reply, args = inv.arguments] {
      reply(args);
      reply(nlohmann::json("second answer"));
    }).join();
  });
  build(PermissionPolicy{}, std::move(builder));

  auto a = send(request("later", R"({"n":1})"));
  EXPECT_FALSE(a->answered);  // not on the main thread yet
  runtime->runPosted();
  EXPECT_EQ(a->value, nlohmann::json({{"n", 1}}));  // once, the first answer
  EXPECT_EQ(send(request("other"))->error, "Command other not found");
}

TEST_F(BridgeHostTest, DroppedRequestsGetNoAnswerOneLineEachAndAreHeldWithinABound) {
  build(PermissionPolicy{});
  ::testing::internal::CaptureStderr();
  std::vector<std::weak_ptr<Answer>> held;
  for (int i = 0; i < 300; ++i) {
    auto a = send(std::string(32, '0') + "\n" + R"({"command":"greet","args":{}})");
    EXPECT_FALSE(a->answered);
    held.push_back(a);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += "webshell: dropped a bridge request: the bridge key did not match\n";
  EXPECT_EQ(err, expected);
  EXPECT_EQ(err.find(key), std::string::npos);
  // The oldest are released (the platform settles them), the newest held.
  EXPECT_TRUE(held.front().expired());
  EXPECT_FALSE(held.back().expired());
  EXPECT_EQ(std::count_if(held.begin(), held.end(), [](auto& w) { return !w.expired(); }), 256);
}

}  // namespace
}  // namespace webshell
