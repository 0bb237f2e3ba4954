#pragma once

/// @file
/// The application menu as portable values: a menu bar of submenus, each an
/// ordered list of standard items and separators. Backends render it; nothing
/// here knows a toolkit.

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

/// The fixed identifier of the Window submenu, which platforms treat specially.
inline constexpr std::string_view kWindowMenuId = "__app_window_menu__";
/// The fixed identifier of the Help submenu, which platforms treat specially.
inline constexpr std::string_view kHelpMenuId = "__app_help_menu__";

/// A fresh identifier from one process-wide counter, in decimal. Thread-safe;
/// no two calls in a process return the same text.
std::string nextMenuId();

/// A text written with mnemonic marks: "&" marks the next character, "&&" is a
/// literal "&". The first mark is the mnemonic; later single marks are only
/// removed. A trailing "&" has nothing to mark, so it stands for itself and is
/// shown as "&".
class MnemonicText {
 public:
  MnemonicText() = default;  ///< empty
  /// A text with its marks.
  explicit MnemonicText(std::string marked) : marked_(std::move(marked)) {}
  /// A text without marks: every "&" in it is shown as written.
  static MnemonicText plain(std::string_view text);

  /// The text as written, marks and all.
  [[nodiscard]] const std::string& marked() const { return marked_; }
  /// What is shown: marks removed, "&&" as "&".
  [[nodiscard]] std::string shown() const;
  /// Where the mnemonic stands in shown(), if the text has one.
  [[nodiscard]] std::optional<std::size_t> mnemonicIndex() const;

  /// The same marked text.
  bool operator==(const MnemonicText&) const = default;

 private:
  std::string marked_;
};

/// One modifier key of a shortcut.
enum class Modifier : std::uint8_t {
  Shift = 1U << 0,    ///< Shift
  Control = 1U << 1,  ///< Control on macOS; Super elsewhere
  Option = 1U << 2,   ///< Option, or Alt
  Command = 1U << 3,  ///< Command on macOS; Control elsewhere
};

/// A set of modifier keys.
class Modifiers {
 public:
  constexpr Modifiers() = default;  ///< none
  /// Just this one.
  constexpr Modifiers(Modifier m) : bits_(static_cast<std::uint8_t>(m)) {}  // NOLINT(google-explicit-constructor)
  /// Both sets.
  constexpr Modifiers operator|(Modifiers other) const { return Modifiers(bits_ | other.bits_); }
  /// Whether the set holds this modifier.
  [[nodiscard]] constexpr bool has(Modifier m) const { return (bits_ & static_cast<std::uint8_t>(m)) != 0; }
  /// The same set.
  constexpr bool operator==(const Modifiers&) const = default;

 private:
  constexpr explicit Modifiers(unsigned bits) : bits_(static_cast<std::uint8_t>(bits)) {}
  std::uint8_t bits_ = 0;
};

/// Two modifiers as a set.
constexpr Modifiers operator|(Modifier a, Modifier b) { return Modifiers(a) | Modifiers(b); }

/// @name macOS modifier flags, as setKeyEquivalentModifierMask: takes them.
//@{
inline constexpr std::uint64_t kMacShiftMask = 1ULL << 17;    ///< Shift
inline constexpr std::uint64_t kMacControlMask = 1ULL << 18;  ///< Control
inline constexpr std::uint64_t kMacOptionMask = 1ULL << 19;   ///< Option
inline constexpr std::uint64_t kMacCommandMask = 1ULL << 20;  ///< Command
//@}

/// A keyboard shortcut: a letter and its modifiers.
class Accelerator {
 public:
  /// Fails unless the key is an ASCII letter.
  static Result<Accelerator> make(char key, Modifiers modifiers);

  /// The letter, as given.
  [[nodiscard]] char key() const { return key_; }
  /// Its modifiers.
  [[nodiscard]] Modifiers modifiers() const { return modifiers_; }

  /// macOS: the key equivalent (the letter in lower case) and its mask.
  [[nodiscard]] std::string keyEquivalent() const;
  /// macOS: the modifiers as a mask of the kMac*Mask flags.
  [[nodiscard]] std::uint64_t keyEquivalentModifierMask() const;

  /// The same letter and modifiers.
  bool operator==(const Accelerator&) const = default;

 private:
  Accelerator(char key, Modifiers modifiers) : key_(key), modifiers_(modifiers) {}
  char key_;
  Modifiers modifiers_;
};

/// Shown by the About item. Every field is optional; platforms show the ones
/// they have a place for.
struct AboutDetails {
  std::optional<std::string> name{};                  ///< the application's name
  std::optional<std::string> version{};               ///< its full version
  std::optional<std::string> shortVersion{};          ///< major.minor.patch
  std::optional<std::vector<std::string>> authors{};  ///< who made it
  std::optional<std::string> comments{};              ///< a line about it
  std::optional<std::string> copyright{};             ///< its copyright line
  std::optional<std::string> license{};               ///< its licence
  std::optional<std::string> website{};               ///< its address
  std::optional<std::string> websiteLabel{};          ///< the address's link text
  std::optional<std::string> credits{};               ///< thanks and the like
  std::optional<RgbaImage> icon{};                    ///< its icon
};

/// What a standard item is, and so the system action it performs when chosen.
/// None of these reaches the program as an event.
enum class StandardItemKind {
  About,             ///< the About panel
  Services,          ///< a submenu the system fills
  Hide,              ///< hides the application
  HideOthers,        ///< hides the other applications
  Quit,              ///< ends the application
  CloseWindow,       ///< closes the focused window
  Undo,              ///< the focused content's undo
  Redo,              ///< the focused content's redo
  Cut,               ///< to the clipboard
  Copy,              ///< to the clipboard
  Paste,             ///< from the clipboard
  SelectAll,         ///< in the focused content
  ToggleFullScreen,  ///< the focused window in or out of full screen
  Minimize,          ///< the focused window
  Zoom,              ///< the focused window, maximized or back
};

/// The AppKit selector that carries the kind's action through the responder
/// chain; empty for the Services submenu, which has none.
std::string_view macSelector(StandardItemKind kind);

/// A line between items.
struct Separator {
  std::string id;  ///< unique within the menu
  /// With a generated identifier.
  static Separator make();
};

/// An item that performs a standard system action.
struct StandardItem {
  std::string id;                          ///< unique within the menu
  StandardItemKind kind;                   ///< what it does
  MnemonicText text;                       ///< what it shows
  std::optional<Accelerator> accelerator;  ///< its shortcut, if any
  bool enabled = true;                     ///< whether it can be chosen
  std::optional<AboutDetails> about;       ///< About only

  /// With a generated identifier. Fails when the text shows nothing.
  static Result<StandardItem> make(StandardItemKind kind, MnemonicText text,
                                   std::optional<Accelerator> accelerator = std::nullopt);
};

/// The selector an item sends: as macSelector(item.kind), except that an
/// About item with details opens the panel with options built from them.
std::string_view macSelector(const StandardItem& item);

/// What the standard About panel is given, built from an About item's details:
/// only the fields that have a place there, each only when present.
struct AboutPanelOptions {
  std::optional<std::string> applicationName{};     ///< NSAboutPanelOptionApplicationName
  std::optional<std::string> applicationVersion{};  ///< NSAboutPanelOptionApplicationVersion
  std::optional<std::string> version{};             ///< NSAboutPanelOptionVersion
  std::optional<std::string> copyright{};           ///< the key "Copyright"
  std::optional<RgbaImage> applicationIcon{};       ///< NSAboutPanelOptionApplicationIcon
  std::optional<std::string> credits{};             ///< NSAboutPanelOptionCredits, as attributed text
};
/// The About panel's options from an About item's details.
AboutPanelOptions aboutPanelOptions(const AboutDetails& details);

/// One entry of a submenu.
using MenuItem = std::variant<Separator, StandardItem>;

/// A submenu of the menu bar.
struct Submenu {
  std::string id;       ///< unique within the menu
  MnemonicText title;   ///< what the menu bar shows
  bool enabled = true;  ///< whether it opens
  /// Off everywhere, so the system never greys an item out on its own.
  bool autoEnablesItems = false;
  std::vector<MenuItem> items{};  ///< in order

  /// With a generated identifier.
  static Result<Submenu> make(MnemonicText title, std::vector<MenuItem> items);
  /// With a fixed identifier; fails when it is empty.
  static Result<Submenu> withId(std::string id, MnemonicText title, std::vector<MenuItem> items);
};

/// The menu bar.
struct Menu {
  std::string id;                   ///< the menu bar's identifier
  bool autoEnablesItems = false;    ///< off, as for submenus
  std::vector<Submenu> submenus{};  ///< in order

  /// Fails when two submenus share an identifier, so that lookups by id are
  /// unambiguous.
  static Result<Menu> make(std::vector<Submenu> submenus);

  /// The submenu with this identifier; null when none has it.
  [[nodiscard]] const Submenu* find(std::string_view submenuId) const;
  /// The first standard item of this kind in any submenu.
  [[nodiscard]] const StandardItem* findItem(StandardItemKind kind) const;
};

/// What the default menu is built from.
struct DefaultMenuSource {
  std::string productName{};  ///< the application's name
  std::string version{};      ///< major.minor.patch
  /// The name the system reports for the running application; may be empty.
  std::string appName{};
  std::optional<std::string> publisher{};  ///< shown in the About panel, when given
  std::optional<std::string> copyright{};  ///< shown in the About panel, when given
};

/// The standard menu bar: the application menu, File, Edit, View, Window and
/// Help.
Result<Menu> buildDefaultMenu(const DefaultMenuSource& source);

/// The same, from the application's package information and configuration.
/// Runs on the main thread; called from another thread, it hands the work to
/// the main thread and waits for the result.
Result<Menu> buildDefaultMenu(const AppHandle& app);

}  // namespace webshell
