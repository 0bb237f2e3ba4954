#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "webshell/menu.hpp"

namespace webshell {
namespace {

TEST(MnemonicText, ShowsTextWithoutMarksAndFindsTheFirstMarkedLetter) {
  constexpr std::size_t kNone = std::string::npos;
  struct Case {
    const char* marked;
    const char* shown;
    std::size_t mnemonic;
  };
  const Case cases[] = {
      {"C&lose Window", "Close Window", 1},
      {"Select &All", "Select All", 7},
      {"Undo", "Undo", kNone},
      {"", "", kNone},
      {"&&", "&", kNone},
      {"Fish && Chips", "Fish & Chips", kNone},
      {"&&&x", "&x", 1},
      {"&A&B", "AB", 0},          // only the first mark is the mnemonic
      {"Save&", "Save&", kNone},  // trailing: nothing to mark, kept
      {"&", "&", kNone},
      {"a&&&", "a&&", kNone},  // a literal, then a trailing one
      {"snake_&case", "snake_case", 6},
      {"&_&y", "_y", 0},
  };
  for (const auto& c : cases) {
    MnemonicText t{std::string(c.marked)};
    EXPECT_EQ(t.shown(), c.shown) << c.marked;
    EXPECT_EQ(t.mnemonicIndex().value_or(kNone), c.mnemonic) << c.marked;
  }
}

TEST(MnemonicText, PlainTextShowsEveryAmpersandAsWrittenAndHasNoMnemonic) {
  for (const char* text : {"R&D", "&", "a&&b", "Tom & Jerry&"}) {
    auto t = MnemonicText::plain(text);
    EXPECT_EQ(t.shown(), text);
    EXPECT_FALSE(t.mnemonicIndex().has_value()) << text;
  }
}

TEST(Accelerator, GivesMacKeyEquivalentAndMask) {
  using M = Modifier;
  struct Case {
    char key;
    Modifiers mods;
    const char* keyEquivalent;
    std::uint64_t mask;
  };
  const Case cases[] = {
      {'Q', M::Command, "q", 1ULL << 20},
      {'z', M::Shift | M::Command, "z", (1ULL << 17) | (1ULL << 20)},
      {'H', M::Option | M::Command, "h", (1ULL << 19) | (1ULL << 20)},
      {'F', M::Control | M::Command, "f", (1ULL << 18) | (1ULL << 20)},
      {'a', Modifiers(), "a", 0},
      {'K', M::Shift | M::Control | M::Option | M::Command, "k", 0xFULL << 17},
  };
  for (const auto& c : cases) {
    auto a = Accelerator::make(c.key, c.mods);
    ASSERT_TRUE(a.ok()) << c.key;
    EXPECT_EQ(a->keyEquivalent(), c.keyEquivalent) << c.key;
    EXPECT_EQ(a->keyEquivalentModifierMask(), c.mask) << c.key;
  }
}

TEST(Accelerator, RefusesKeysThatAreNotLetters) {
  for (char key : {'1', '+', ' ', '\0', static_cast<char>(0xE9)}) {
    EXPECT_FALSE(Accelerator::make(key, Modifier::Command).ok()) << static_cast<int>(key);
  }
}

TEST(MenuModel, CreationFailsOnMissingTextIdOrDuplicateSubmenu) {
  EXPECT_FALSE(StandardItem::make(StandardItemKind::Copy, MnemonicText("")).ok());
  EXPECT_FALSE(Submenu::withId("", MnemonicText("Help"), {}).ok());

  auto a = Submenu::withId("same", MnemonicText("A"), {});
  auto b = Submenu::withId("same", MnemonicText("B"), {});
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_FALSE(Menu::make({a.value(), b.value()}).ok());
}

TEST(MenuIds, AreDecimalAndUniqueAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kEach = 2000;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&got, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(nextMenuId());
    });
  }
  for (auto& t : threads) t.join();

  std::set<std::string> all;
  for (const auto& ids : got) {
    for (const auto& id : ids) {
      ASSERT_FALSE(id.empty());
      ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
      ASSERT_TRUE(id == "0" || id[0] != '0') << id;
      all.insert(id);
    }
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace webshell
