#include "core/bridge/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json_same.hpp"

namespace webshell {
namespace {

using nlohmann::json;

// The reader gives what nlohmann's parser gives, value and types alike.
TEST(JsonText, ReadsWhatNlohmannReads) {
  const std::string texts[] = {
      R"({"command":"x","args":{"title":"a\"b\\c\/d\b\f\n\r\t"}})",
      R"({"b":1,"a":[true,false,null],"b":2})",  // the last of a repeated name
      R"( [ 0 , -0 , 18446744073709551615 , 18446744073709551616 , -9223372036854775808 , -9223372036854775809 ] )",
      R"([1.5, -2e3, 1E+2, 0.1e-2, 3.141592653589793, 5e-324])",
      R"(["\u00e9\u20ac\ud83d\ude00", "é€😀", "\u0000"])",
      R"("top")",
      "  42\n",
      "{}",
      "[]",
      "[[[[[[[[[[]]]]]]]]]]",
  };
  for (const auto& text : texts) {
    auto ours = readJson(text);
    ASSERT_TRUE(ours) << text;
    EXPECT_TRUE(testing_json::same(*ours, json::parse(text))) << text;
  }
  // What only nlohmann reads, it is left to: a number that underflows, a
  // byte-order mark in front.
  for (const char* text : {"[1e-400]", "\xEF\xBB\xBF{\"bom\":1}"}) {
    EXPECT_FALSE(readJson(text)) << text;
    EXPECT_TRUE(json::accept(text)) << text;
  }
}

TEST(JsonText, RefusesWhatIsNotJson) {
  const std::string texts[] = {
      "",
      "not json",
      R"({"a":1)",
      R"({"a":1} trailing)",
      R"({"a" 1})",
      R"({"a":1,})",
      R"([1,])",
      R"(["\ud800"])",
      R"(["\udc00"])",
      R"(["\ud800\u0041"])",
      R"(["\x"])",
      R"(["\u12g4"])",
      std::string("[\"a\0b\"]", 7),
      "[\"\xC0\xAF\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xE2\x82\"]",
      "[01]",
      "[1.]",
      "[.5]",
      "[1e]",
      "[-]",
      "[+1]",
      "[tru]",
      "[nul]",
      "[1e400]",
  };
  for (const auto& text : texts) {
    EXPECT_FALSE(readJson(text)) << text;
    EXPECT_FALSE(json::accept(text) && text != "[1e400]") << text;
  }
}

// The writer gives nlohmann's dump, text that is not UTF-8 replaced as it
// replaces it.
TEST(JsonText, WritesWhatNlohmannWrites) {
  const json values[] = {
      json::parse(R"({"z":[1,-2,18446744073709551615,1.5,1e100,-0.0,0.1],"a":{"":null,"t":true,"f":false}})"),
      json("quote \" backslash \\ slash / controls \b\f\n\r\t \x01 \x1f \x7f"),
      json("é€😀"),
      json(std::string("nul \0 inside", 12)),
      json("bad \xC0\xAF and \xED\xA0\x80 and \xFF, cut \xE2\x82"),
      json::object({{"bad key \xFF", "v"}}),
      json::binary({1, 2, 3}),
      json(),
      json::array(),
      json::object(),
  };
  for (const auto& value : values) {
    EXPECT_EQ(writeJson(value), value.dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

}  // namespace
}  // namespace webshell
