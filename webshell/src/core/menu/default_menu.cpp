#include <string>
#include <utility>

#include "core/menu/default_menu.hpp"
#include "core/menu/on_main_thread.hpp"
#include "webshell/app.hpp"
#include "webshell/menu.hpp"

namespace webshell {

namespace {

std::string trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

// "About", "Hide" and "Quit" followed by the trimmed app name; an empty name
// leaves the bare word. The name is data, not marked text: an "&" in it
// is shown as written.
MnemonicText withAppName(std::string_view word, std::string_view appName) {
  auto name = trim(appName);
  return MnemonicText::plain(name.empty() ? std::string(word) : std::string(word) + " " + name);
}

// Builds a submenu from a list of entries, stopping at the first failure.
class Items {
 public:
  Items& item(StandardItemKind kind, std::string_view text, std::optional<Result<Accelerator>> accel = std::nullopt) {
    return item(kind, MnemonicText(std::string(text)), std::move(accel));
  }
  Items& item(StandardItemKind kind, MnemonicText text, std::optional<Result<Accelerator>> accel = std::nullopt) {
    if (error_) return *this;
    std::optional<Accelerator> a;
    if (accel) {
      if (!accel->ok()) return fail(accel->error());
      a = accel->value();
    }
    auto made = StandardItem::make(kind, std::move(text), a);
    if (!made) return fail(made.error());
    items_.emplace_back(std::move(made.value()));
    return *this;
  }
  Items& about(MnemonicText text, AboutDetails details) {
    item(StandardItemKind::About, std::move(text));
    if (!error_) std::get<StandardItem>(items_.back()).about = std::move(details);
    return *this;
  }
  Items& separator() {
    if (!error_) items_.emplace_back(Separator::make());
    return *this;
  }
  Result<std::vector<MenuItem>> take() && {
    if (error_) return *error_;
    return std::move(items_);
  }

 private:
  Items& fail(Error e) {
    error_ = std::move(e);
    return *this;
  }
  std::vector<MenuItem> items_;
  std::optional<Error> error_;
};

Result<Submenu> submenu(std::optional<std::string_view> fixedId, MnemonicText title, Items items) {
  auto list = std::move(items).take();
  if (!list) return list.error();
  if (fixedId) return Submenu::withId(std::string(*fixedId), std::move(title), std::move(list.value()));
  return Submenu::make(std::move(title), std::move(list.value()));
}

Result<Submenu> submenu(std::string_view title, Items items) {
  return submenu(std::nullopt, MnemonicText(std::string(title)), std::move(items));
}

Result<Accelerator> key(char k, Modifiers m) { return Accelerator::make(k, m); }

}  // namespace

Result<Menu> buildDefaultMenu(const DefaultMenuSource& source) {
  using K = StandardItemKind;
  using M = Modifier;

  AboutDetails about{
      .name = source.productName,
      .version = source.version,
  };
  if (source.publisher) about.authors = std::vector<std::string>{*source.publisher};
  if (source.copyright) about.copyright = *source.copyright;

  // If any part fails, the first failure in menu-bar order is reported.
  Result<Submenu> parts[] = {
      // Titled with the product name, which is data: an "&" in it is shown.
      submenu(std::nullopt, MnemonicText::plain(source.productName),
              std::move(Items()
                            .about(withAppName("About", source.appName), std::move(about))
                            .separator()
                            .item(K::Services, "Services")
                            .separator()
                            .item(K::Hide, withAppName("Hide", source.appName), key('H', M::Command))
                            .item(K::HideOthers, "Hide Others", key('H', M::Option | M::Command))
                            .separator()
                            .item(K::Quit, withAppName("Quit", source.appName), key('Q', M::Command)))),
      submenu("File", std::move(Items().item(K::CloseWindow, "C&lose Window", key('W', M::Command)))),
      submenu("Edit", std::move(Items()
                                    .item(K::Undo, "Undo", key('Z', M::Command))
                                    .item(K::Redo, "Redo", key('Z', M::Shift | M::Command))
                                    .separator()
                                    .item(K::Cut, "Cu&t", key('X', M::Command))
                                    .item(K::Copy, "&Copy", key('C', M::Command))
                                    .item(K::Paste, "&Paste", key('V', M::Command))
                                    .item(K::SelectAll, "Select &All", key('A', M::Command)))),
      submenu("View",
              std::move(Items().item(K::ToggleFullScreen, "Toggle Full Screen", key('F', M::Control | M::Command)))),
      submenu(kWindowMenuId, MnemonicText("Window"),
              std::move(Items()
                            .item(K::Minimize, "&Minimize", key('M', M::Command))
                            .item(K::Zoom, "Zoom")
                            .separator()
                            .item(K::CloseWindow, "C&lose Window", key('W', M::Command)))),
      submenu(kHelpMenuId, MnemonicText("Help"), Items()),
  };

  std::vector<Submenu> submenus;
  for (auto& part : parts) {
    if (!part) return part.error();
    submenus.push_back(std::move(part.value()));
  }
  return Menu::make(std::move(submenus));
}

Result<Menu> buildDefaultMenu(const AppHandle& app) {
  return callOnMainThread<Menu>(
      app.onMainThread(), [&app](std::function<void()> work) { app.post(std::move(work)); },
      [app]() -> Result<Menu> { return buildDefaultMenu(defaultMenuSource(app.context(), app.runningAppName())); });
}

DefaultMenuSource defaultMenuSource(const AppContext& context, std::string appName) {
  return DefaultMenuSource{
      .productName = context.packageInfo.name,
      .version = context.packageInfo.version.shortString(),
      .appName = std::move(appName),
      .publisher = context.appConfig.packaging.publisher,
      .copyright = context.appConfig.packaging.copyright,
  };
}

}  // namespace webshell
