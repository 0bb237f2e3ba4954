// The bridge inside a built application, with a recording stand-in for the
// platform: what a page's message leads to, from the key to the reply.

#include <gtest/gtest.h>

#include <deque>
#include <regex>
#include <thread>

#include "bridge_fixture.hpp"
#include "core/bridge/json_codec.hpp"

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

TEST_F(BridgeHostTest, TheMessageLimitAndTheBudgetOfUnansweredMessagesAreTheApplicationsAndNameThemselves) {
  std::vector<Reply> held;
  Builder builder;
  builder.bridgeLimits({.messageBytes = 1000, .unansweredBytes = 3000})
      .command("echo", [](const AppHandle&, const Invocation& inv, Reply reply) { reply(inv.arguments); })
      .command("hold", [&held](const AppHandle&, const Invocation&, Reply reply) { held.push_back(std::move(reply)); });
  build(PermissionPolicy{}, std::move(builder),
        {WindowSpec{.label = "main", .title = "Harness"}, WindowSpec{.label = "other", .title = "Other"}});
  // {"command":"echo","args":{"s":"..."}}: 34 bytes around the text.
  const auto ofSize = [&](std::string_view command, std::size_t json) {
    const std::size_t around = 30 + command.size();
    return request(command, R"({"s":")" + std::string(json - around, 'x') + R"("})");
  };
  ASSERT_EQ(ofSize("echo", 1000).size(), key.size() + 1 + 1000);

  EXPECT_TRUE(send(ofSize("echo", 1000))->value);
  EXPECT_EQ(send(ofSize("echo", 1001))->error, "Invalid bridge message: larger than 1000 bytes");

  // Three held requests of 933 bytes each fit the budget, a fourth does not;
  // what still fits beside them, to the byte, passes.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(send(ofSize("hold", 900))->answered);
  const std::string over = "too many bytes in unanswered messages for web view main (at most 3000)";
  EXPECT_EQ(send(ofSize("hold", 900))->error, over);
  EXPECT_TRUE(send(ofSize("echo", 3000 - 3 * 933 - 33))->value);
  EXPECT_EQ(send(ofSize("echo", 3000 - 3 * 933 - 32))->error, over);
  // A wrong key is dropped before the budget is looked at; another web view
  // has a budget of its own.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(send(std::string(32, '0') + "\n{}")->answered);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(send(ofSize("echo", 900), "webshell://localhost/", "other")->value);

  // Answered, or let go of unanswered, a request stops counting.
  held.front()(nlohmann::json(nullptr));
  EXPECT_TRUE(send(ofSize("echo", 900))->value);
  held.pop_back();
  EXPECT_FALSE(send(ofSize("hold", 900))->answered);
  EXPECT_FALSE(send(ofSize("hold", 900))->answered);
  EXPECT_EQ(send(ofSize("hold", 900))->error, over);
}

// Large texts reuse memory that earlier messages and answers gave back: each
// answer is still exactly its value's text, and what a handler kept of its
// arguments stays whole once the host takes their memory back.
TEST_F(BridgeHostTest, LargeTextsAnswerWholeWhateverMemoryTheyReuse) {
  std::vector<nlohmann::json> kept;
  Builder builder;
  builder.bridgeLimits({.messageBytes = 8 << 20, .unansweredBytes = 64 << 20})
      .command("echo", [](const AppHandle&, const Invocation& inv, Reply reply) { reply(inv.arguments); })
      .command("keep", [&kept](const AppHandle&, const Invocation& inv, Reply reply) {
        kept.push_back(inv.arguments);
        reply(nlohmann::json(inv.arguments.size()));
      });
  build(PermissionPolicy{}, std::move(builder));
  const auto sendGivingBack = [&](const std::string& body) {
    std::optional<std::string> text;
    runtime->options.callbacks.onBridgeMessage(
        BridgeMessage{.windowLabel = "main", .webviewLabel = "main", .pageUrl = "webshell://localhost/", .body = body},
        [&text](BridgeReply r) {
          text = r.text;
          json_codec::recycle(std::move(r.text));  // as the GTK backend gives it back
        });
    return text;
  };

  // Larger, smaller and larger again than the memory kept before each.
  const std::size_t sizes[] = {200 << 10, 3 << 20, 10, 3 << 20, 5 << 20, 150 << 10, 1 << 20};
  char fill = 'a';
  for (std::size_t size : sizes) {
    const nlohmann::json args = {{"s", std::string(size, fill)}, {"t", std::string(size / 8, '"')}};
    SCOPED_TRACE(size);
    EXPECT_EQ(sendGivingBack(request("echo", args.dump())), json_codec::write(args));
    EXPECT_EQ(sendGivingBack(request("keep", args.dump())), "2");
    ASSERT_EQ(kept.back(), args);
    ++fill;
  }
  fill = 'a';
  for (const auto& k : kept) EXPECT_EQ(k["s"], std::string(k["s"].get<std::string>().size(), fill++));
}

// What takeBack takes is the last read value's: a message refused once
// decoded (its long string never taken back) leaves nothing owed to the
// next, whose other values stay whole.
TEST(JsonCodec, TakeBackLooksOnlyAtTheValueLastRead) {
  const std::string text = nlohmann::json{{"s", std::string(200 << 10, 'a')}}.dump();
  ASSERT_TRUE(json_codec::read({.text = text}, kMaxBridgeNesting).ok());
  ASSERT_TRUE(json_codec::read({.text = R"({"s":"b"})"}, kMaxBridgeNesting).ok());
  nlohmann::json other = {{"s", std::string(200 << 10, 'c')}};
  json_codec::takeBack(other);
  EXPECT_EQ(other["s"].get_ref<const std::string&>().size(), std::size_t{200} << 10);
}

// A long text with no room after it (as the engine hands its bytes over) is
// read from a copy in spare memory: the same value as nlohmann's, sizes that
// reuse the copy's memory and sizes that do not, and a refusal that still
// gives the memory back.
TEST(JsonCodec, LongTextsWithoutRoomAfterThemReadWhole) {
  for (const std::size_t size : {std::size_t{200} << 10, std::size_t{3} << 20, std::size_t{300} << 10}) {
    SCOPED_TRACE(size);
    const nlohmann::json expected = {{"s", std::string(size, 'q')}, {"t", "\"\n\u00e9"}};
    const std::string text = expected.dump();
    auto got = json_codec::read({.text = text}, kMaxBridgeNesting);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), expected);
    json_codec::takeBack(got.value());
    const std::string bad = text + "x";
    auto refused = json_codec::read({.text = bad}, kMaxBridgeNesting);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "not valid JSON (at byte " + std::to_string(bad.size()) + ")");
  }
}

}  // namespace
}  // namespace webshell
