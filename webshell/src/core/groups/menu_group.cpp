// The menu group: the application menu, and the framework's default one, as
// JSON.

#include "core/groups/builtin_groups.hpp"
#include "core/menu/default_menu.hpp"
#include "core/menu/menu_registry.hpp"
#include "core/runtime.hpp"

namespace webshell {
namespace {

using nlohmann::json;

// A separator answers only its identifier and kind, without "text" or "enabled". Anything else is
// taken to be a StandardItem, and std::get throws for another alternative, so a new kind of item
// needs its own branch before that line.
json menuItemJson(const MenuItem& item) {
  if (const auto* separator = std::get_if<Separator>(&item)) return json{{"id", separator->id}, {"kind", "separator"}};
  const auto& standard = std::get<StandardItem>(item);
  return json{{"id", standard.id}, {"kind", "item"}, {"text", standard.text.shown()}, {"enabled", standard.enabled}};
}

// Submenus and items keep the menu's order. Both lists start as json::array() rather than a
// default json, so a menu or submenu without entries answers [] and not null.
json menuJson(const Menu& menu) {
  json submenus = json::array();
  for (const auto& submenu : menu.submenus) {
    json items = json::array();
    for (const auto& item : submenu.items) items.push_back(menuItemJson(item));
    submenus.push_back(json{{"id", submenu.id},
                            {"kind", "submenu"},
                            {"text", submenu.title.shown()},
                            {"enabled", submenu.enabled},
                            {"items", std::move(items)}});
  }
  return json{{"id", menu.id}, {"items", std::move(submenus)}};
}

}  // namespace

GroupDeclaration<MenuParts> menuGroup() {
  return {.name = "menu",
          .operations = {{"items", Grant::ByDefault,
                          [](const MenuParts& p, const Call&) -> Result<json> {
                            auto menu = p.menus.current();
                            // Having no application menu is a normal answer, null, and not an
                            // error.
                            if (!menu) return json(nullptr);
                            return menuJson(*menu);
                          }},
                         // Built afresh, with identifiers of its own, and
                         // answered: the application's menu stays as it is.
                         {"default", Grant::ByDefault, [](const MenuParts& p, const Call&) -> Result<json> {
                            // The runtime's name for the application is asked for on each call,
                            // not when the group is declared. Unlike "items", a missing menu here
                            // is a failure, and its error is passed on to the page.
                            auto menu = buildDefaultMenu(defaultMenuSource(p.context, p.runtime.runningAppName()));
                            if (!menu) return menu.error();
                            return menuJson(*menu);
                          }}}};
}

}  // namespace webshell
