#include <gtest/gtest.h>

#include <set>

#include "webshell/menu.hpp"

namespace webshell {
namespace {

DefaultMenuSource ferroglen() { return {.productName = "Ferroglen OS", .version = "0.1.0", .appName = "Ferroglen OS"}; }

Menu build(const DefaultMenuSource& source) {
  auto menu = buildDefaultMenu(source);
  EXPECT_TRUE(menu.ok()) << (menu.ok() ? "" : menu.error().message);
  return menu.ok() ? std::move(menu.value()) : Menu{};
}

// One line per entry: the shown text, the macOS key equivalent with its mask
// and the selector; "-" for a separator.
std::vector<std::string> describe(const Submenu& submenu) {
  std::vector<std::string> lines;
  for (const auto& entry : submenu.items) {
    if (std::holds_alternative<Separator>(entry)) {
      lines.emplace_back("-");
      continue;
    }
    const auto& item = std::get<StandardItem>(entry);
    std::string line = item.text.shown();
    if (item.accelerator) {
      line += " [" + item.accelerator->keyEquivalent() + " " +
              std::to_string(item.accelerator->keyEquivalentModifierMask()) + "]";
    }
    line += " ";
    line += macSelector(item);
    lines.push_back(line);
  }
  return lines;
}

constexpr auto kCmd = 1ULL << 20;
std::string mask(std::uint64_t m) { return std::to_string(m); }

TEST(DefaultMenu, HoldsTheStandardSubmenusItemsAndShortcutsInOrder) {
  auto menu = build(ferroglen());
  ASSERT_EQ(menu.submenus.size(), 6U);

  std::vector<std::string> titles;
  for (const auto& s : menu.submenus) titles.push_back(s.title.shown());
  EXPECT_EQ(titles, (std::vector<std::string>{"Ferroglen OS", "File", "Edit", "View", "Window", "Help"}));

  const std::string cmd = mask(kCmd);
  EXPECT_EQ(describe(menu.submenus[0]), (std::vector<std::string>{
                                            "About Ferroglen OS orderFrontStandardAboutPanelWithOptions:",
                                            "-",
                                            "Services ",
                                            "-",
                                            "Hide Ferroglen OS [h " + cmd + "] hide:",
                                            "Hide Others [h " + mask(kCmd | 1ULL << 19) + "] hideOtherApplications:",
                                            "-",
                                            "Quit Ferroglen OS [q " + cmd + "] terminate:",
                                        }));
  EXPECT_EQ(describe(menu.submenus[1]), (std::vector<std::string>{"Close Window [w " + cmd + "] performClose:"}));
  EXPECT_EQ(describe(menu.submenus[2]), (std::vector<std::string>{
                                            "Undo [z " + cmd + "] undo:",
                                            "Redo [z " + mask(kCmd | 1ULL << 17) + "] redo:",
                                            "-",
                                            "Cut [x " + cmd + "] cut:",
                                            "Copy [c " + cmd + "] copy:",
                                            "Paste [v " + cmd + "] paste:",
                                            "Select All [a " + cmd + "] selectAll:",
                                        }));
  EXPECT_EQ(describe(menu.submenus[3]),
            (std::vector<std::string>{"Toggle Full Screen [f " + mask(kCmd | 1ULL << 18) + "] toggleFullScreen:"}));
  EXPECT_EQ(describe(menu.submenus[4]), (std::vector<std::string>{
                                            "Minimize [m " + cmd + "] performMiniaturize:",
                                            "Zoom performZoom:",
                                            "-",
                                            "Close Window [w " + cmd + "] performClose:",
                                        }));
  EXPECT_TRUE(menu.submenus[5].items.empty());
}

TEST(DefaultMenu, KeepsTheMarkedTextsOfTheMenuLayer) {
  auto menu = build(ferroglen());
  std::vector<std::string> marked;
  for (const auto* s : {&menu.submenus[1], &menu.submenus[2], &menu.submenus[4]}) {
    for (const auto& entry : s->items) {
      if (const auto* item = std::get_if<StandardItem>(&entry)) marked.push_back(item->text.marked());
    }
  }
  EXPECT_EQ(marked, (std::vector<std::string>{"C&lose Window", "Undo", "Redo", "Cu&t", "&Copy", "&Paste", "Select &All",
                                              "&Minimize", "Zoom", "C&lose Window"}));
}

TEST(DefaultMenu, EverythingIsEnabledAndNothingAutoEnables) {
  auto menu = build(ferroglen());
  EXPECT_FALSE(menu.autoEnablesItems);
  for (const auto& s : menu.submenus) {
    EXPECT_TRUE(s.enabled) << s.title.shown();
    EXPECT_FALSE(s.autoEnablesItems) << s.title.shown();
    for (const auto& entry : s.items) {
      if (const auto* item = std::get_if<StandardItem>(&entry)) {
        EXPECT_TRUE(item->enabled) << item->text.shown();
      }
    }
  }
}

TEST(DefaultMenu, IdentifiersAreUniqueWithTheTwoFixedOnesInPlace) {
  auto first = build(ferroglen());
  auto second = build(ferroglen());

  EXPECT_EQ(first.submenus[4].id, kWindowMenuId);
  EXPECT_EQ(first.submenus[5].id, kHelpMenuId);
  EXPECT_EQ(first.find(kWindowMenuId), &first.submenus[4]);
  EXPECT_EQ(first.find(kHelpMenuId), &first.submenus[5]);

  // Apart from the fixed two, no identifier repeats, within a menu or across
  // two builds.
  std::set<std::string> ids;
  std::size_t count = 0;
  for (const auto* menu : {&first, &second}) {
    auto add = [&](const std::string& id) {
      ++count;
      ids.insert(id);
      EXPECT_FALSE(id.empty());
    };
    add(menu->id);
    for (const auto& s : menu->submenus) {
      if (s.id != kWindowMenuId && s.id != kHelpMenuId) add(s.id);
      for (const auto& entry : s.items) std::visit([&](const auto& e) { add(e.id); }, entry);
    }
  }
  EXPECT_EQ(ids.size(), count);
}

TEST(DefaultMenu, AboutDetailsCarryNameVersionAndOnlyConfiguredExtras) {
  struct Case {
    std::optional<std::string> publisher;
    std::optional<std::string> copyright;
  };
  const Case cases[] = {{std::nullopt, std::nullopt}, {"Ferroglen Ltd", "(c) 2024 Ferroglen"}};
  for (const auto& c : cases) {
    auto source = ferroglen();
    source.publisher = c.publisher;
    source.copyright = c.copyright;
    auto menu = build(source);
    const auto& about = std::get<StandardItem>(menu.submenus[0].items[0]);
    ASSERT_EQ(about.kind, StandardItemKind::About);
    ASSERT_TRUE(about.about.has_value());
    const AboutDetails& d = *about.about;
    EXPECT_EQ(d.name, "Ferroglen OS");
    EXPECT_EQ(d.version, "0.1.0");
    if (c.publisher) {
      EXPECT_EQ(d.authors, std::vector<std::string>{*c.publisher});
    } else {
      EXPECT_FALSE(d.authors.has_value());
    }
    EXPECT_EQ(d.copyright, c.copyright);
    EXPECT_FALSE(d.shortVersion || d.comments || d.license || d.website || d.websiteLabel || d.credits || d.icon);

    // The panel gets the name, the version and the copyright when there is
    // one; the publisher has no place there.
    const AboutPanelOptions panel = aboutPanelOptions(d);
    EXPECT_EQ(panel.applicationName, "Ferroglen OS");
    EXPECT_EQ(panel.applicationVersion, "0.1.0");
    EXPECT_EQ(panel.copyright, c.copyright);
    EXPECT_FALSE(panel.version || panel.credits || panel.applicationIcon);
  }
}

TEST(DefaultMenu, AboutWithoutDetailsOpensThePlainStandardPanel) {
  auto item = StandardItem::make(StandardItemKind::About, MnemonicText("About"));
  ASSERT_TRUE(item.ok());
  EXPECT_EQ(macSelector(*item), "orderFrontStandardAboutPanel:");
  item->about = AboutDetails{.name = "X"};
  EXPECT_EQ(macSelector(*item), "orderFrontStandardAboutPanelWithOptions:");
}

TEST(DefaultMenu, TextsFromTheAppNameAreTrimmedAndShowItLiterally) {
  struct Case {
    const char* appName;
    const char* about;
    const char* hide;
    const char* quit;
  };
  const Case cases[] = {
      {"", "About", "Hide", "Quit"},
      {" \t\n", "About", "Hide", "Quit"},
      {"  Ferroglen OS\t", "About Ferroglen OS", "Hide Ferroglen OS", "Quit Ferroglen OS"},
      {"R&D", "About R&D", "Hide R&D", "Quit R&D"},
  };
  for (const auto& c : cases) {
    auto source = ferroglen();
    source.appName = c.appName;
    auto menu = build(source);
    const auto& items = menu.submenus[0].items;
    EXPECT_EQ(std::get<StandardItem>(items[0]).text.shown(), c.about) << '"' << c.appName << '"';
    EXPECT_EQ(std::get<StandardItem>(items[4]).text.shown(), c.hide) << '"' << c.appName << '"';
    EXPECT_EQ(std::get<StandardItem>(items[7]).text.shown(), c.quit) << '"' << c.appName << '"';
    // The About panel's name is the product's, whatever the system reports.
    EXPECT_EQ(std::get<StandardItem>(items[0]).about->name, "Ferroglen OS");
  }
}

}  // namespace
}  // namespace webshell
