#include <atomic>
#include <cctype>
#include <set>

#include "webshell/menu.hpp"

namespace webshell {

std::string nextMenuId() {
  static std::atomic<std::uint64_t> counter{0};
  return std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
}

MnemonicText MnemonicText::plain(std::string_view text) {
  std::string marked;
  marked.reserve(text.size());
  for (char c : text) {
    if (c == '&') marked += '&';
    marked += c;
  }
  return MnemonicText(std::move(marked));
}

namespace {

// Walks a marked text and reports each shown character and whether it is the
// mnemonic.
template <class Emit>
void walkMarked(std::string_view marked, Emit emit) {
  bool mnemonicTaken = false;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    char c = marked[i];
    if (c != '&') {
      emit(c, false);
      continue;
    }
    if (i + 1 == marked.size()) {
      emit('&', false);  // trailing: nothing to mark
    } else if (marked[i + 1] == '&') {
      emit('&', false);
      ++i;
    } else {
      emit(marked[i + 1], !mnemonicTaken);
      mnemonicTaken = true;
      ++i;
    }
  }
}

}  // namespace

std::string MnemonicText::shown() const {
  std::string out;
  out.reserve(marked_.size());
  walkMarked(marked_, [&](char c, bool) { out += c; });
  return out;
}

std::optional<std::size_t> MnemonicText::mnemonicIndex() const {
  std::optional<std::size_t> index;
  std::size_t at = 0;
  walkMarked(marked_, [&](char, bool isMnemonic) {
    if (isMnemonic) index = at;
    ++at;
  });
  return index;
}

Result<Accelerator> Accelerator::make(char key, Modifiers modifiers) {
  auto uc = static_cast<unsigned char>(key);
  if (uc >= 0x80 || std::isalpha(uc) == 0) {
    return Error{std::string("a menu shortcut's key must be a letter, not '") + key + "'"};
  }
  return Accelerator(key, modifiers);
}

std::string Accelerator::keyEquivalent() const {
  return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key_))));
}

std::uint64_t Accelerator::keyEquivalentModifierMask() const {
  std::uint64_t mask = 0;
  if (modifiers_.has(Modifier::Shift)) mask |= kMacShiftMask;
  if (modifiers_.has(Modifier::Control)) mask |= kMacControlMask;
  if (modifiers_.has(Modifier::Option)) mask |= kMacOptionMask;
  if (modifiers_.has(Modifier::Command)) mask |= kMacCommandMask;
  return mask;
}

std::string_view macSelector(StandardItemKind kind) {
  switch (kind) {
    case StandardItemKind::About:
      return "orderFrontStandardAboutPanel:";
    case StandardItemKind::Services:
      return "";
    case StandardItemKind::Hide:
      return "hide:";
    case StandardItemKind::HideOthers:
      return "hideOtherApplications:";
    case StandardItemKind::Quit:
      return "terminate:";
    case StandardItemKind::CloseWindow:
      return "performClose:";
    case StandardItemKind::Undo:
      return "undo:";
    case StandardItemKind::Redo:
      return "redo:";
    case StandardItemKind::Cut:
      return "cut:";
    case StandardItemKind::Copy:
      return "copy:";
    case StandardItemKind::Paste:
      return "paste:";
    case StandardItemKind::SelectAll:
      return "selectAll:";
    case StandardItemKind::ToggleFullScreen:
      return "toggleFullScreen:";
    case StandardItemKind::Minimize:
      return "performMiniaturize:";
    case StandardItemKind::Zoom:
      return "performZoom:";
  }
  return "";
}

std::string_view macSelector(const StandardItem& item) {
  if (item.kind == StandardItemKind::About && item.about) return "orderFrontStandardAboutPanelWithOptions:";
  return macSelector(item.kind);
}

AboutPanelOptions aboutPanelOptions(const AboutDetails& details) {
  return AboutPanelOptions{
      .applicationName = details.name,
      .applicationVersion = details.version,
      .version = details.shortVersion,
      .copyright = details.copyright,
      .applicationIcon = details.icon,
      .credits = details.credits,
  };
}

Separator Separator::make() { return Separator{.id = nextMenuId()}; }

Result<StandardItem> StandardItem::make(StandardItemKind kind, MnemonicText text,
                                        std::optional<Accelerator> accelerator) {
  if (text.shown().empty()) return Error{"a menu item needs a text"};
  return StandardItem{
      .id = nextMenuId(),
      .kind = kind,
      .text = std::move(text),
      .accelerator = accelerator,
      .enabled = true,
      .about = std::nullopt,
  };
}

Result<Submenu> Submenu::make(MnemonicText title, std::vector<MenuItem> items) {
  return withId(nextMenuId(), std::move(title), std::move(items));
}

Result<Submenu> Submenu::withId(std::string id, MnemonicText title, std::vector<MenuItem> items) {
  if (id.empty()) return Error{"a submenu needs an identifier"};
  return Submenu{
      .id = std::move(id),
      .title = std::move(title),
      .enabled = true,
      .autoEnablesItems = false,
      .items = std::move(items),
  };
}

Result<Menu> Menu::make(std::vector<Submenu> submenus) {
  std::set<std::string_view> seen;
  for (const auto& s : submenus) {
    if (!seen.insert(s.id).second) return Error{"two submenus share the identifier " + s.id};
  }
  return Menu{.id = nextMenuId(), .autoEnablesItems = false, .submenus = std::move(submenus)};
}

const StandardItem* Menu::findItem(StandardItemKind kind) const {
  for (const auto& s : submenus) {
    for (const auto& entry : s.items) {
      if (const auto* item = std::get_if<StandardItem>(&entry); item && item->kind == kind) return item;
    }
  }
  return nullptr;
}

const Submenu* Menu::find(std::string_view submenuId) const {
  for (const auto& s : submenus) {
    if (s.id == submenuId) return &s;
  }
  return nullptr;
}

}  // namespace webshell
