#include <gtest/gtest.h>

#include "core/menu/presentation.hpp"

namespace webshell {
namespace {

std::vector<std::string> shown(const Submenu& s, const std::function<bool(StandardItemKind)>& offered) {
  std::vector<std::string> out;
  for (const auto* entry : presentedItems(s, offered)) {
    if (const auto* item = std::get_if<StandardItem>(entry)) {
      out.push_back(item->text.shown());
    } else {
      out.emplace_back("-");
    }
  }
  return out;
}

TEST(LinuxPresentation, LeavesOutServicesAndHideOthersWithTheirSeparators) {
  auto menu =
      buildDefaultMenu(DefaultMenuSource{.productName = "Ferroglen OS", .version = "0.1.0", .appName = "Ferroglen OS"});
  ASSERT_TRUE(menu.ok());
  EXPECT_EQ(shown(menu->submenus[0], offeredOnLinux),
            (std::vector<std::string>{"About Ferroglen OS", "-", "Hide Ferroglen OS", "-", "Quit Ferroglen OS"}));
  // Everything else is shown as the model has it.
  EXPECT_EQ(shown(menu->submenus[4], offeredOnLinux),
            (std::vector<std::string>{"Minimize", "Zoom", "-", "Close Window"}));
  EXPECT_TRUE(shown(menu->submenus[5], offeredOnLinux).empty());
}

TEST(LinuxPresentation, DropsSeparatorsLeftFirstLastOrDoubled) {
  auto item = [](StandardItemKind kind, const char* text) -> MenuItem {
    return StandardItem::make(kind, MnemonicText(text)).value();
  };
  auto sep = []() -> MenuItem { return Separator::make(); };
  using K = StandardItemKind;
  auto s = Submenu::make(MnemonicText("X"), {sep(), item(K::Services, "S"), sep(), item(K::Copy, "C"), sep(),
                                             item(K::HideOthers, "H"), sep(), sep(), item(K::Paste, "P"), sep()});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(shown(*s, offeredOnLinux), (std::vector<std::string>{"C", "-", "P"}));
  EXPECT_EQ(shown(*s, [](StandardItemKind) { return false; }), std::vector<std::string>{});
}

}  // namespace
}  // namespace webshell
