#include <gtest/gtest.h>

#include "core/bridge/message.hpp"
#include "webshell/bridge.hpp"

namespace webshell {
namespace {

constexpr std::size_t kSmallLimit = std::size_t{1} << 20;

std::string refusal(std::string_view json) {
  auto r = decodeBridgeRequest(json, kSmallLimit);
  return r ? std::string("<decoded>") : r.error().message;
}

TEST(DecodeBridgeRequest, NamesTheThreeKindsOfRequest) {
  auto group = decodeBridgeRequest(R"({"command":"window:set_title","args":{"title":"x"}})");
  ASSERT_TRUE(group);
  const auto& op = std::get<GroupOperationRequest>(*group);
  EXPECT_EQ(op.command, "window:set_title");
  EXPECT_EQ(op.group, "window");
  EXPECT_EQ(op.operation, "set_title");
  EXPECT_EQ(op.args["title"], "x");

  auto nested = decodeBridgeRequest(R"({"command":"a:b:c","args":{}})");
  ASSERT_TRUE(nested);
  EXPECT_EQ(std::get<GroupOperationRequest>(*nested).group, "a");  // split at the first ':'
  EXPECT_EQ(std::get<GroupOperationRequest>(*nested).operation, "b:c");

  auto app = decodeBridgeRequest(R"({"command":"greet","args":{"name":"ada"}})");
  ASSERT_TRUE(app);
  EXPECT_EQ(std::get<AppCommandRequest>(*app).command, "greet");

  auto channel = decodeBridgeRequest(R"({"command":"channel:fetch","args":{"id":42}})");
  ASSERT_TRUE(channel);
  EXPECT_EQ(std::get<ChannelCollectRequest>(*channel).channelId, 42u);
  EXPECT_FALSE(std::get<ChannelCollectRequest>(*channel).wait);
  auto waiting = decodeBridgeRequest(R"({"command":"channel:fetch","args":{"id":42,"wait":true}})");
  ASSERT_TRUE(waiting);
  EXPECT_TRUE(std::get<ChannelCollectRequest>(*waiting).wait);
}

TEST(DecodeBridgeRequest, RefusesBadInputWithAClearTextThatDoesNotEchoIt) {
  const std::string deep = std::string(kMaxBridgeNesting, '[') + std::string(kMaxBridgeNesting, ']');
  const std::string tooDeep = R"({"command":"x","args":{"a":)" + std::string(kMaxBridgeNesting, '[') +
                              std::string(kMaxBridgeNesting, ']') + "}}";
  const std::string huge = R"({"command":"x","args":{"s":")" + std::string(kSmallLimit, 'a') + "\"}}";
  struct Case {
    std::string input;
    std::string text;
  };
  const Case cases[] = {
      {"", "Invalid bridge message: not valid JSON (at byte "},
      {"not json", "Invalid bridge message: not valid JSON (at byte "},
      {R"({"command":"x","args":{})", "Invalid bridge message: not valid JSON (at byte "},
      {R"({"command":"x","args":{}} trailing)", "Invalid bridge message: not valid JSON (at byte "},
      {"[]", "Invalid bridge message: expected an object"},
      {"\"window:set_title\"", "Invalid bridge message: expected an object"},
      {"null", "Invalid bridge message: expected an object"},
      {R"({"args":{}})", "Invalid bridge message: missing \"command\""},
      {R"({"command":7,"args":{}})", "Invalid bridge message: \"command\" must be a string"},
      {R"({"command":null,"args":{}})", "Invalid bridge message: \"command\" must be a string"},
      {R"({"command":"","args":{}})", "Invalid bridge message: \"command\" must not be empty"},
      {R"({"command":"x"})", "Invalid bridge message: missing \"args\""},
      {R"({"command":"x","args":[1]})", "Invalid bridge message: \"args\" must be an object"},
      {R"({"command":"x","args":"str"})", "Invalid bridge message: \"args\" must be an object"},
      {R"({"command":"channel:fetch","args":{}})", "Invalid bridge message: \"args.id\" must be a channel number"},
      {R"({"command":"channel:fetch","args":{"id":1,"wait":1}})",
       "Invalid bridge message: \"args.wait\" must be a boolean"},
      {R"({"command":"channel:fetch","args":{"id":-1}})",
       "Invalid bridge message: \"args.id\" must be a channel number"},
      {R"({"command":"channel:fetch","args":{"id":"1"}})",
       "Invalid bridge message: \"args.id\" must be a channel number"},
      {deep, "Invalid bridge message: expected an object"},  // exactly at the limit parses
      {tooDeep, "Invalid bridge message: nested deeper than 64 levels"},
      {std::string(100000, '['), "Invalid bridge message: nested deeper than 64 levels"},
      {huge, "Invalid bridge message: larger than 1048576 bytes"},
      // invalid UTF-8: a stray continuation byte, an overlong '/', a
      // surrogate, a truncated sequence, beyond U+10FFFF
      {"{\"command\":\"\x80\",\"args\":{}}", "Invalid bridge message: not valid UTF-8 (at byte 12)"},
      {"{\"command\":\"\xc0\xaf\",\"args\":{}}", "Invalid bridge message: not valid UTF-8 (at byte 12)"},
      {"{\"command\":\"\xed\xa0\x80\",\"args\":{}}", "Invalid bridge message: not valid UTF-8 (at byte 12)"},
      {"{\"command\":\"\xe2\x82", "Invalid bridge message: not valid UTF-8 (at byte 12)"},
      {"{\"command\":\"\xf4\x90\x80\x80\",\"args\":{}}", "Invalid bridge message: not valid UTF-8 (at byte 12)"},
      // a lone surrogate written as an escape, as JSON.stringify writes one
      {R"({"command":"\ud800","args":{}})", "Invalid bridge message: not valid JSON (at byte "},
      {std::string("{\"command\":\"a\0b\",\"args\":{}}", 27), "Invalid bridge message: not valid JSON (at byte "},
      // Nothing may follow the object, a NUL byte and what comes after it included.
      {std::string("{\"command\":\"x\",\"args\":{}}\0anything", 34),
       "Invalid bridge message: not valid JSON (at byte 26)"},
      {std::string("{\"command\":\"x\",\"args\":{}}\0", 26), "Invalid bridge message: not valid JSON (at byte 26)"},
  };
  // Parse errors end in a byte position; the rest must be exact.
  for (const auto& c : cases) {
    auto text = refusal(c.input);
    EXPECT_TRUE(text == c.text || (c.text.ends_with("byte ") && text.starts_with(c.text) && text.ends_with(")")))
        << c.input.substr(0, 60) << " -> " << text;
  }
}

TEST(DecodeBridgeRequest, AcceptsWellFormedUnicodeAndBracketsInsideStrings) {
  auto r = decodeBridgeRequest("{\"command\":\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80\",\"args\":{\"s\":\"" +
                               std::string(200, '[') + "\\\"]\"}}");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(std::get<AppCommandRequest>(*r).command, "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80");
}

TEST(EmptyForDestruction, EmptiesShallowContainersAndLeavesAnyDepthToTheDestructor) {
  auto value = nlohmann::json::parse(R"({"a":{"b":[1,{"c":"d"}]},"e":[[]],"f":"g"})");
  emptyForDestruction(value);
  EXPECT_TRUE(value.is_object());
  EXPECT_TRUE(value.empty());

  // Far deeper than the levels it empties: no recursion to the bottom, and
  // what it leaves is still a whole value.
  nlohmann::json deep = nlohmann::json::array();
  for (int i = 0; i < 100000; ++i) deep = nlohmann::json::array({std::move(deep)});
  nlohmann::json holder = {{"deep", std::move(deep)}};
  emptyForDestruction(holder);
  EXPECT_TRUE(holder.empty());

  nlohmann::json scalar = 42;
  emptyForDestruction(scalar);
  EXPECT_EQ(scalar, 42);
}

}  // namespace
}  // namespace webshell
