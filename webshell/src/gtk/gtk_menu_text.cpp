#include "gtk/gtk_menu_text.hpp"

#include <cctype>

namespace webshell::gtk {

std::string gtkLabel(const MnemonicText& text) {
  const std::string shown = text.shown();
  const auto mnemonic = text.mnemonicIndex();
  std::string out;
  out.reserve(shown.size() + 2);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const char c = shown[i];
    if (mnemonic == i && c != '_') out += '_';
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

std::string gtkAccelerator(const Accelerator& accelerator) {
  // The order gtk_accelerator_name writes, so the string reads back the same.
  const Modifiers m = accelerator.modifiers();
  std::string out;
  if (m.has(Modifier::Shift)) out += "<Shift>";
  if (m.has(Modifier::Command)) out += "<Control>";
  if (m.has(Modifier::Option)) out += "<Alt>";
  if (m.has(Modifier::Control)) out += "<Super>";
  out += accelerator.keyEquivalent();
  return out;
}

}  // namespace webshell::gtk
