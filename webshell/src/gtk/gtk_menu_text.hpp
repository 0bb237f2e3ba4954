#pragma once

// The menu model's texts and shortcuts in GTK's conventions.

#include <string>

#include "webshell/menu.hpp"

namespace webshell::gtk {

// "_" before the mnemonic, "__" for a literal underscore. An underscore
// cannot carry the mark, since GTK reads "__" as the character itself.
std::string gtkLabel(const MnemonicText& text);

// An accelerator string for gtk_accelerator_parse. Ctrl stands for Command,
// and Super for the macOS Control key, so that Control-Command stays a
// distinct chord.
std::string gtkAccelerator(const Accelerator& accelerator);

}  // namespace webshell::gtk
