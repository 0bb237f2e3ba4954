#pragma once

// The application menu as portable values: a menu bar of submenus, each an
// ordered list of standard items and separators. Backends render it; nothing
// here knows a toolkit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "webshell/assets.hpp"
#include "webshell/result.hpp"

namespace webshell {

class AppHandle;

// The fixed identifiers of the two submenus that platforms treat specially.
inline constexpr std::string_view kWindowMenuId = "__app_window_menu__";
inline constexpr std::string_view kHelpMenuId = "__app_help_menu__";

// A fresh identifier from one process-wide counter, in decimal. Thread-safe;
// no two calls in a process return the same text.
std::string nextMenuId();

// A text written with mnemonic marks: "&" marks the next character, "&&" is a
// literal "&". The first mark is the mnemonic; later single marks are only
// removed. A trailing "&" has nothing to mark, so it stands for itself and is
// shown as "&".
class MnemonicText {
 public:
  MnemonicText() = default;
  explicit MnemonicText(std::string marked) : marked_(std::move(marked)) {}
  // A text without marks: every "&" in it is shown as written.
  static MnemonicText plain(std::string_view text);

  [[nodiscard]] const std::string& marked() const { return marked_; }
  // What is shown: marks removed, "&&" as "&".
  [[nodiscard]] std::string shown() const;
  // Where the mnemonic stands in shown(), if the text has one.
  [[nodiscard]] std::optional<std::size_t> mnemonicIndex() const;

  bool operator==(const MnemonicText&) const = default;

 private:
  std::string marked_;
};

enum class Modifier : std::uint8_t {
  Shift = 1U << 0,
  Control = 1U << 1,
  Option = 1U << 2,
  Command = 1U << 3,
};

class Modifiers {
 public:
  constexpr Modifiers() = default;
  constexpr Modifiers(Modifier m) : bits_(static_cast<std::uint8_t>(m)) {}  // NOLINT(google-explicit-constructor)
  constexpr Modifiers operator|(Modifiers other) const { return Modifiers(bits_ | other.bits_); }
  [[nodiscard]] constexpr bool has(Modifier m) const { return (bits_ & static_cast<std::uint8_t>(m)) != 0; }
  constexpr bool operator==(const Modifiers&) const = default;

 private:
  constexpr explicit Modifiers(unsigned bits) : bits_(static_cast<std::uint8_t>(bits)) {}
  std::uint8_t bits_ = 0;
};

constexpr Modifiers operator|(Modifier a, Modifier b) { return Modifiers(a) | Modifiers(b); }

// macOS modifier flags, as setKeyEquivalentModifierMask: takes them.
inline constexpr std::uint64_t kMacShiftMask = 1ULL << 17;
inline constexpr std::uint64_t kMacControlMask = 1ULL << 18;
inline constexpr std::uint64_t kMacOptionMask = 1ULL << 19;
inline constexpr std::uint64_t kMacCommandMask = 1ULL << 20;

// A keyboard shortcut: a letter and its modifiers.
class Accelerator {
 public:
  // Fails unless the key is an ASCII letter.
  static Result<Accelerator> make(char key, Modifiers modifiers);

  [[nodiscard]] char key() const { return key_; }
  [[nodiscard]] Modifiers modifiers() const { return modifiers_; }

  // macOS: the key equivalent (the letter in lower case) and its mask.
  [[nodiscard]] std::string keyEquivalent() const;
  [[nodiscard]] std::uint64_t keyEquivalentModifierMask() const;

  bool operator==(const Accelerator&) const = default;

 private:
  Accelerator(char key, Modifiers modifiers) : key_(key), modifiers_(modifiers) {}
  char key_;
  Modifiers modifiers_;
};

// Shown by the About item. Every field is optional; platforms show the ones
// they have a place for.
struct AboutDetails {
  std::optional<std::string> name{};
  std::optional<std::string> version{};
  std::optional<std::string> shortVersion{};
  std::optional<std::vector<std::string>> authors{};
  std::optional<std::string> comments{};
  std::optional<std::string> copyright{};
  std::optional<std::string> license{};
  std::optional<std::string> website{};
  std::optional<std::string> websiteLabel{};
  std::optional<std::string> credits{};
  std::optional<RgbaImage> icon{};
};

// What a standard item is, and so the system action it performs when chosen.
// None of these reaches the program as an event.
enum class StandardItemKind {
  About,     // the About panel
  Services,  // a submenu the system fills
  Hide,
  HideOthers,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullScreen,
  Minimize,
  Zoom,
};

// The AppKit selector that carries the kind's action through the responder
// chain; empty for the Services submenu, which has none.
std::string_view macSelector(StandardItemKind kind);

struct Separator {
  std::string id;
  static Separator make();
};

struct StandardItem {
  std::string id;
  StandardItemKind kind;
  MnemonicText text;
  std::optional<Accelerator> accelerator;
  bool enabled = true;
  std::optional<AboutDetails> about;  // About only

  static Result<StandardItem> make(StandardItemKind kind, MnemonicText text,
                                   std::optional<Accelerator> accelerator = std::nullopt);
};

// The selector an item sends: as macSelector(item.kind), except that an
// About item with details opens the panel with options built from them.
std::string_view macSelector(const StandardItem& item);

// What the standard About panel is given, built from an About item's details:
// only the fields that have a place there, each only when present.
struct AboutPanelOptions {
  std::optional<std::string> applicationName{};     // NSAboutPanelOptionApplicationName
  std::optional<std::string> applicationVersion{};  // NSAboutPanelOptionApplicationVersion
  std::optional<std::string> version{};             // NSAboutPanelOptionVersion
  std::optional<std::string> copyright{};           // the key "Copyright"
  std::optional<RgbaImage> applicationIcon{};       // NSAboutPanelOptionApplicationIcon
  std::optional<std::string> credits{};             // NSAboutPanelOptionCredits, as attributed text
};
AboutPanelOptions aboutPanelOptions(const AboutDetails& details);

using MenuItem = std::variant<Separator, StandardItem>;

struct Submenu {
  std::string id;
  MnemonicText title;
  bool enabled = true;
  // Off everywhere, so the system never greys an item out on its own.
  bool autoEnablesItems = false;
  std::vector<MenuItem> items{};

  // With a generated identifier.
  static Result<Submenu> make(MnemonicText title, std::vector<MenuItem> items);
  // With a fixed identifier; fails when it is empty.
  static Result<Submenu> withId(std::string id, MnemonicText title, std::vector<MenuItem> items);
};

// The menu bar.
struct Menu {
  std::string id;
  bool autoEnablesItems = false;
  std::vector<Submenu> submenus{};

  // Fails when two submenus share an identifier, so that lookups by id are
  // unambiguous.
  static Result<Menu> make(std::vector<Submenu> submenus);

  [[nodiscard]] const Submenu* find(std::string_view submenuId) const;
  // The first standard item of this kind in any submenu.
  [[nodiscard]] const StandardItem* findItem(StandardItemKind kind) const;
};

// What the default menu is built from.
struct DefaultMenuSource {
  std::string productName{};
  std::string version{};  // major.minor.patch
  // The name the system reports for the running application; may be empty.
  std::string appName{};
  std::optional<std::string> publisher{};
  std::optional<std::string> copyright{};
};

// The standard menu bar: the application menu, File, Edit, View, Window and
// Help.
Result<Menu> buildDefaultMenu(const DefaultMenuSource& source);

// The same, from the application's package information and configuration.
// Runs on the main thread; called from another thread, it hands the work to
// the main thread and waits for the result.
Result<Menu> buildDefaultMenu(const AppHandle& app);

}  // namespace webshell
