#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webshell/shell.hpp"

namespace {

using nlohmann::json;
using webshell::OpenScope;

TEST(OpenScope, TheDefaultPatternAdmitsTheFourPrefixesFollowedByTwoCharacters) {
  auto scope = OpenScope::fromPattern(std::string(webshell::kDefaultOpenPattern));
  ASSERT_TRUE(scope.ok());
  struct Case {
    std::string address;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://ab", true},
      {"http://ab", true},
      {"mailto:ab", true},
      {"tel:12", true},
      {"https://example.com/path?q=1#x", true},
      {"mailto:someone@example.com", true},
      {"https://ünï", true},  // \w is a Unicode word character
      {"https://a", false},
      {"http://a", false},
      {"mailto:a", false},
      {"tel:1", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"ftp://ab", false},
      {"javascript:alert(1)", false},
      {"HTTPS://ab", false},
      {" https://ab", false},
      {"\nhttps://ab", false},
      {"xhttps://ab", false},
      {"https://a\nb", false},
      {"https://a\rb", false},  // any Unicode line break ends what . matches
      {"https://a\u2028b", false},
      {"", false},
      {std::string("https://ab\0--evil", 17), false},
      {"https://\xe9\xe9", false},  // not UTF-8
      {"https://ab\xe9", false},    // not UTF-8 after a good start
  };
  for (const auto& c : cases) EXPECT_EQ(scope->allows(c.address), c.allowed) << '"' << c.address << '"';
}

TEST(OpenScope, AHugeAddressIsDecidedWithoutCrashing) {
  auto scope = OpenScope::fromPattern(std::string(webshell::kDefaultOpenPattern));
  ASSERT_TRUE(scope.ok());
  EXPECT_TRUE(scope->allows("https://" + std::string(10'000'000, 'a')));
  EXPECT_TRUE(scope->allows("https://a" + std::string(10'000'000, '/')));
  EXPECT_FALSE(scope->allows("file://" + std::string(10'000'000, 'a')));
}

TEST(OpenScope, ACustomPatternIsSearchedWithUnicodeClasses) {
  struct Case {
    std::string pattern;
    std::string address;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {R"(example\.com/)", "https://www.example.com/x", true},  // not anchored unless it says so
      {R"(^example\.com/)", "https://www.example.com/x", false},
      {R"(^tel:\d+$)", "tel:\u0663\u0664", true},  // Arabic-Indic digits
      {R"(^x:\w$)", "x:\u00e9", true},
      {R"(^x:\W$)", "x:\u00e9", false},
  };
  for (const auto& c : cases) {
    auto scope = OpenScope::fromPattern(c.pattern);
    ASSERT_TRUE(scope.ok()) << c.pattern << ": " << scope.error().message;
    EXPECT_EQ(scope->allows(c.address), c.allowed) << c.pattern << " on " << c.address;
  }
}

TEST(OpenScope, APatternThatReachesItsLimitsRefuses) {
  // Exponential backtracking ends at the step limit.
  auto nested = OpenScope::fromPattern("^(a+)+$");
  ASSERT_TRUE(nested.ok());
  EXPECT_FALSE(nested->allows(std::string(30, 'a') + "b"));
  // A group repeated once per character takes frames in proportion to the
  // address: on the heap, and refused at the heap limit, not a crash.
  auto repeated = OpenScope::fromPattern("^(?:a|b)*$");
  ASSERT_TRUE(repeated.ok());
  EXPECT_TRUE(repeated->allows(std::string(1000, 'a')));
  EXPECT_FALSE(repeated->allows(std::string(1'000'000, 'a')));
}

TEST(ShellSettings, OpenSettingSelectsThePattern) {
  struct Case {
    json section;
    std::optional<std::string> pattern;
  };
  const std::vector<Case> cases = {
      {nullptr, std::nullopt},
      {json::object(), std::nullopt},
      {{{"open", false}}, std::nullopt},
      {{{"open", true}}, std::string(webshell::kDefaultOpenPattern)},
      {{{"open", "^myapp:\\w+"}}, std::string("^myapp:\\w+")},
  };
  for (const auto& c : cases) {
    auto settings = webshell::parseShellSettings(c.section);
    ASSERT_TRUE(settings.ok()) << c.section.dump() << ": " << settings.error().message;
    EXPECT_EQ(settings->open.pattern(), c.pattern) << c.section.dump();
  }
  EXPECT_TRUE(webshell::parseShellSettings({{"open", "^myapp:"}})->open.allows("myapp:x"));
  EXPECT_FALSE(webshell::parseShellSettings(nullptr)->open.allows("https://ab"));
}

TEST(ShellSettings, MalformedSettingsFailTheBuild) {
  for (const json& section : {json{{"open", 1}}, json{{"open", "(unclosed"}}, json{{"open", std::string("^a\0b", 4)}},
                              json{{"opne", true}}, json::array({true}), json("open")}) {
    auto settings = webshell::parseShellSettings(section);
    EXPECT_FALSE(settings.ok()) << section.dump();
  }
}

TEST(ShellState, OnlyAllowedAddressesReachTheLauncherUnchanged) {
  std::vector<std::string> launched;
  webshell::ShellState shell(webshell::parseShellSettings({{"open", true}}).value(),
                             [&](const std::string& address) -> webshell::Result<void> {
                               launched.push_back(address);
                               return webshell::success();
                             });
  EXPECT_TRUE(shell.open("mailto:ab").ok());
  EXPECT_FALSE(shell.open("file:///etc/passwd").ok());
  EXPECT_FALSE(shell.open("https://a").ok());
  EXPECT_TRUE(shell.open("https://example.com/?a=1&b=$(id)").ok());
  EXPECT_EQ(launched, (std::vector<std::string>{"mailto:ab", "https://example.com/?a=1&b=$(id)"}));
}

}  // namespace
