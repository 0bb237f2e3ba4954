#include <gtest/gtest.h>

#include "gtk/gtk_menu_text.hpp"

namespace webshell::gtk {
namespace {

TEST(GtkLabel, MarksTheMnemonicWithAnUnderscoreAndEscapesLiteralOnes) {
  struct Case {
    const char* marked;
    const char* gtk;
  };
  const Case cases[] = {
      {"C&lose Window", "C_lose Window"},
      {"Undo", "Undo"},
      {"", ""},
      {"Fish && Chips", "Fish & Chips"},
      {"&&&x", "&_x"},
      {"&A&B", "_AB"},
      {"Save&", "Save&"},
      {"snake_&case", "snake___case"},  // GTK's own mark is escaped
      // GTK cannot mark an underscore: the mark goes, and no later letter
      // takes it over (found by fuzzing).
      {"&_", "__"},
      {"&_x", "__x"},
      {"&_&y", "__y"},
  };
  for (const auto& c : cases) EXPECT_EQ(gtkLabel(MnemonicText{std::string(c.marked)}), c.gtk) << c.marked;
  EXPECT_EQ(gtkLabel(MnemonicText::plain("Tom & Jerry&")), "Tom & Jerry&");
}

TEST(GtkAccelerator, PutsCommandOnControlAndControlOnSuper) {
  using M = Modifier;
  struct Case {
    char key;
    Modifiers mods;
    const char* gtk;
  };
  const Case cases[] = {
      {'Q', M::Command, "<Control>q"},
      {'z', M::Shift | M::Command, "<Shift><Control>z"},
      {'H', M::Option | M::Command, "<Control><Alt>h"},
      {'F', M::Control | M::Command, "<Control><Super>f"},
      {'a', Modifiers(), "a"},
      {'K', M::Shift | M::Control | M::Option | M::Command, "<Shift><Control><Alt><Super>k"},
  };
  for (const auto& c : cases) {
    auto a = Accelerator::make(c.key, c.mods);
    ASSERT_TRUE(a.ok()) << c.key;
    EXPECT_EQ(gtkAccelerator(*a), c.gtk) << c.key;
  }
}

}  // namespace
}  // namespace webshell::gtk
