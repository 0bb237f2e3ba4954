// The small groups: the application's own details, resources and images
// that pages hold by number, the current menu, and channels.

#include <string>
#include <vector>

#include "core/groups/builtin_groups.hpp"
#include "core/menu/default_menu.hpp"
#include "core/menu/menu_registry.hpp"
#include "core/runtime.hpp"
#include "core/state/channels.hpp"
#include "core/state/resources.hpp"

namespace webshell {

using nlohmann::json;

// The handlers capture nothing and get their parts at each call, so the declaration can be built
// before there is any application state. Three of the operations only read the context;
// default_window_icon also puts an entry in the resource table.
GroupDeclaration<AppParts> appGroup() {
  return {
      .name = "app",
      .operations = {
          {"version", Grant::ByDefault,
           [](const AppParts& p, const Invocation&) -> Result<json> {
             return json(p.context.packageInfo.version.toString());
           }},
          {"name", Grant::ByDefault,
           [](const AppParts& p, const Invocation&) -> Result<json> { return json(p.context.packageInfo.name); }},
          {"identifier", Grant::ByDefault,
           [](const AppParts& p, const Invocation&) -> Result<json> { return json(p.context.appConfig.identifier); }},
          {"default_window_icon", Grant::ByDefault, [](const AppParts& p, const Invocation&) -> Result<json> {
             const auto& icon = p.context.defaultWindowIcon;
             // Having no icon is a normal answer, null, so a page has to test for it before
             // reading "rid".
             if (!icon) return json(nullptr);
             // The page gets a number instead of pixels. It passes that number back as "rid" to
             // the image group's size and rgba, and to the resources group's close when it is
             // done.
             return json{{"rid", p.resources.addImage(*icon)}};
           }}}};
}

namespace {

// Shared by close, size and rgba; the caller names its group so that an argument error can be
// reported under the right one.
Result<std::uint64_t> resourceId(std::string_view group, const Invocation& inv) {
  return requiredArgument<std::uint64_t>(group, inv, "rid", "\"rid\" must be a resource number");
}

// Fails in two ways: the argument error from resourceId is passed on unchanged, and a number for
// which the table yields no image gives, for 7, "resource 7 is not an image". Callers must check
// the result before using the image.
Result<RgbaImage> imageOf(const ResourceParts& p, const Invocation& inv) {
  auto id = resourceId("image", inv);
  if (!id) return id.error();
  auto image = p.resources.image(*id);
  if (!image) return Error{"resource " + std::to_string(*id) + " is not an image"};
  return *image;
}

// Pages tell the two shapes apart by "kind": a separator has no "text" or "enabled". std::get
// throws std::bad_variant_access for an alternative other than StandardItem, so a new kind of item
// needs its own branch before that line.
json menuItemJson(const MenuItem& item) {
  if (const auto* separator = std::get_if<Separator>(&item)) return json{{"id", separator->id}, {"kind", "separator"}};
  const auto& standard = std::get<StandardItem>(item);
  return json{{"id", standard.id}, {"kind", "item"}, {"text", standard.text.shown()}, {"enabled", standard.enabled}};
}

// Flattens the menu into two levels. The submenus are listed under the menu's "items", and each
// has its own "items" with the entries, so a page walks both levels by the same key.
json menuJson(const Menu& menu) {
  // Made an array explicitly because a default json value is null; a menu without submenus must
  // still answer "items": []. The inner list is started the same way for an empty submenu.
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

GroupDeclaration<ResourceParts> resourceGroup() {
  return {.name = "resources",
          .operations = {{"close", Grant::ByDefault, [](const ResourceParts& p, const Invocation& inv) -> Result<json> {
                            auto id = resourceId("resources", inv);
                            if (!id) return id.error();
                            // A number the table cannot close is reported to the page as an error,
                            // while success carries no data and answers null.
                            if (!p.resources.close(*id)) return Error{"resource " + std::to_string(*id) + " not found"};
                            return json(nullptr);
                          }}}};
}

// Images live in the same table that the resources group closes, which is why both groups are
// given ResourceParts.
GroupDeclaration<ResourceParts> imageGroup() {
  return {.name = "image",
          .operations = {{"size", Grant::ByDefault,
                          [](const ResourceParts& p, const Invocation& inv) -> Result<json> {
                            auto image = imageOf(p, inv);
                            if (!image) return image.error();
                            return json{{"width", image->width()}, {"height", image->height()}};
                          }},
                         {"rgba", Grant::ByDefault, [](const ResourceParts& p, const Invocation& inv) -> Result<json> {
                            auto image = imageOf(p, inv);
                            if (!image) return image.error();
                            auto px = image->pixels();
                            // A vector of bytes becomes a plain JSON array of numbers: the bytes
                            // 255, 0, 16 are sent as [255,0,16]. The text is therefore several
                            // times larger than the pixels for big images.
                            return json(std::vector<std::uint8_t>(px.begin(), px.end()));
                          }}}};
}

GroupDeclaration<MenuParts> menuGroup() {
  return {.name = "menu",
          .operations = {{"items", Grant::ByDefault,
                          [](const MenuParts& p, const Invocation&) -> Result<json> {
                            auto menu = p.menus.current();
                            // No menu installed is answered with null, unlike an installed menu
                            // that has no submenus, which gives an object with an empty list.
                            if (!menu) return json(nullptr);
                            return menuJson(*menu);
                          }},
                         // Built afresh, with identifiers of its own, and
                         // answered: the application's menu stays as it is.
                         {"default", Grant::ByDefault, [](const MenuParts& p, const Invocation&) -> Result<json> {
                            // The source is put together on each call from the context and the
                            // runtime's name for the application, so the answer does not depend on
                            // what the menu registry holds. A failed build is returned as this
                            // operation's error.
                            auto menu = buildDefaultMenu(defaultMenuSource(p.context, p.runtime.runningAppName()));
                            if (!menu) return menu.error();
                            return menuJson(*menu);
                          }}}};
}

// The bridge collects channels before any group is asked (bridge.hpp), so
// this is only reached by a caller that invokes the group itself.
GroupDeclaration<ChannelParts> channelGroup() {
  return {
      .name = "channel",
      .operations = {{"fetch", Grant::ByDefault, [](const ChannelParts& p, const Invocation& inv) -> Result<json> {
                        auto id =
                            requiredArgument<std::uint64_t>("channel", inv, "id", "\"id\" must be a channel number");
                        if (!id) return id.error();
                        // The callback below writes to this local by reference, so it must have
                        // run by the time fetch returns; asking fetch to wait would let a late
                        // answer write to a variable that no longer exists. An error from the
                        // store replaces the null and reaches the page as an error.
                        Result<json> out = json(nullptr);
                        // Without waiting, the answer comes before fetch returns.
                        p.channels.fetch(*id, inv.webviewLabel, false, [&out](Result<json> r) { out = std::move(r); });
                        return out;
                      }}}};
}

}  // namespace webshell
