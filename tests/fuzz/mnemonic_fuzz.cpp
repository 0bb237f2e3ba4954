// Menu texts in the "&" mnemonic convention. Whatever the marks, the GTK label
// must show exactly what macOS shows and carry at most one mnemonic; a plain
// text must show as written.

#include <cstddef>
#include <string>

#include "fuzz_check.hpp"
#include "gtk/gtk_menu_text.hpp"
#include "webshell/menu.hpp"

namespace {

constexpr std::size_t kNone = std::string::npos;

struct GtkDecoded {
  std::string shown;
  int mnemonics = 0;
  std::size_t mnemonicAt = kNone;  // index in `shown` of the first mark
};

// How GTK reads a label with use-underline: "__" is a literal "_", "_x" marks
// x; only the first mark counts, and a trailing "_" shows as written.
GtkDecoded decodeGtk(const std::string& label) {
  GtkDecoded out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != '_' || i + 1 == label.size()) {
      out.shown += label[i];
    } else if (label[i + 1] == '_') {
      out.shown += '_';
      ++i;
    } else {
      if (out.mnemonics++ == 0) out.mnemonicAt = out.shown.size();
    }
  }
  return out;
}

// Where the marks put the mnemonic: the letter after the first single "&".
// GTK cannot mark an underscore, so a mark on one is dropped.
std::size_t markedMnemonicAt(const std::string& marked) {
  std::size_t shown = 0;
  for (std::size_t i = 0; i < marked.size(); ++i, ++shown) {
    if (marked[i] != '&' || i + 1 == marked.size()) continue;
    if (marked[i + 1] == '&') {
      ++i;
      continue;
    }
    return marked[i + 1] == '_' ? kNone : shown;
  }
  return kNone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(fuzz::text(data, size));

  const webshell::MnemonicText marked(input);
  const std::string shown = marked.shown();
  FUZZ_CHECK(shown.size() <= input.size());
  const GtkDecoded gtk = decodeGtk(webshell::gtk::gtkLabel(marked));
  FUZZ_CHECK(gtk.shown == shown);
  FUZZ_CHECK(gtk.mnemonics <= 1);
  FUZZ_CHECK(gtk.mnemonicAt == markedMnemonicAt(input));

  const auto plain = webshell::MnemonicText::plain(input);
  FUZZ_CHECK(plain.shown() == input);
  const GtkDecoded plainGtk = decodeGtk(webshell::gtk::gtkLabel(plain));
  FUZZ_CHECK(plainGtk.shown == input);
  FUZZ_CHECK(plainGtk.mnemonics == 0);
  return 0;
}
