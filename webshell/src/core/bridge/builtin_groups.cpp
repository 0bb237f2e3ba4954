#include "core/bridge/builtin_groups.hpp"

#include <functional>
#include <map>
#include <string>

#include "core/app_state.hpp"
#include "core/bridge/channels.hpp"
#include "core/bridge/group_handlers.hpp"
#include "core/bridge/group_table.hpp"
#include "core/bridge/path_group.hpp"
#include "core/bridge/resources.hpp"
#include "core/bridge/scripts.hpp"
#include "webshell/app.hpp"

namespace webshell {

using nlohmann::json;

Error badArgs(std::string_view group, const Invocation& inv, std::string_view what) {
  return Error{"Command " + std::string(group) + ":" + inv.operation + ": " + std::string(what)};
}

std::optional<double> numberArg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> textArg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> boolArg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::uint64_t> unsignedArg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

Result<json> nullOr(const Result<void>& r) {
  if (!r) return r.error();
  return json(nullptr);
}

namespace {

GroupHandlers appHandlers() {
  return {
      {"version",
       [](const AppHandle& app, const Invocation&) -> Result<json> {
         return json(app.context().packageInfo.version.toString());
       }},
      {"name",
       [](const AppHandle& app, const Invocation&) -> Result<json> { return json(app.context().packageInfo.name); }},
      {"identifier",
       [](const AppHandle& app, const Invocation&) -> Result<json> {
         return json(app.context().appConfig.identifier);
       }},
      {"default_window_icon",
       [](const AppHandle& app, const Invocation&) -> Result<json> {
         const auto& icon = app.context().defaultWindowIcon;
         if (!icon) return json(nullptr);
         return json{{"rid", ResourceTable::of(app).addImage(*icon)}};
       }},
  };
}

GroupHandlers imageHandlers() {
  auto imageOf = [](const AppHandle& app, const Invocation& inv) -> Result<RgbaImage> {
    auto id = unsignedArg(inv.arguments, "rid");
    if (!id) return badArgs("image", inv, "\"rid\" must be a resource number");
    auto image = ResourceTable::of(app).image(*id);
    if (!image) return Error{"resource " + std::to_string(*id) + " is not an image"};
    return *image;
  };
  return {
      {"size",
       [imageOf](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto image = imageOf(app, inv);
         if (!image) return image.error();
         return json{{"width", image->width()}, {"height", image->height()}};
       }},
      {"rgba",
       [imageOf](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto image = imageOf(app, inv);
         if (!image) return image.error();
         auto px = image->pixels();
         return json(std::vector<std::uint8_t>(px.begin(), px.end()));
       }},
  };
}

GroupHandlers resourceHandlers() {
  return {
      {"close",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto id = unsignedArg(inv.arguments, "rid");
         if (!id) return badArgs("resources", inv, "\"rid\" must be a resource number");
         if (!ResourceTable::of(app).close(*id)) return Error{"resource " + std::to_string(*id) + " not found"};
         return json(nullptr);
       }},
  };
}

json menuItemJson(const MenuItem& item) {
  if (const auto* separator = std::get_if<Separator>(&item)) return json{{"id", separator->id}, {"kind", "separator"}};
  const auto& standard = std::get<StandardItem>(item);
  return json{{"id", standard.id}, {"kind", "item"}, {"text", standard.text.shown()}, {"enabled", standard.enabled}};
}

GroupHandlers menuHandlers() {
  return {
      {"items",
       [](const AppHandle& app, const Invocation&) -> Result<json> {
         auto menu = AppState::of(app).menus.current();
         if (!menu) return json(nullptr);
         json submenus = json::array();
         for (const auto& submenu : menu->submenus) {
           json items = json::array();
           for (const auto& item : submenu.items) items.push_back(menuItemJson(item));
           submenus.push_back(json{{"id", submenu.id},
                                   {"kind", "submenu"},
                                   {"text", submenu.title.shown()},
                                   {"enabled", submenu.enabled},
                                   {"items", std::move(items)}});
         }
         return json{{"id", menu->id}, {"items", std::move(submenus)}};
       }},
  };
}

// The bridge collects channels before any group is asked (bridge.hpp), so
// this is only reached by a caller that invokes the group itself.
GroupHandlers channelHandlers() {
  return {
      {"fetch",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto id = unsignedArg(inv.arguments, "id");
         if (!id) return badArgs("channel", inv, "\"id\" must be a channel number");
         Result<json> out = json(nullptr);
         // Without waiting, the answer comes before fetch returns.
         ChannelStore::of(app)->fetch(*id, inv.webviewLabel, false, [&out](Result<json> r) { out = std::move(r); });
         return out;
       }},
  };
}

GroupHandlers handlersFor(std::string_view group) {
  if (group == "path") return pathHandlers();
  if (group == "event") return eventHandlers();
  if (group == "window") return windowHandlers();
  if (group == "webview") return webviewHandlers();
  if (group == "app") return appHandlers();
  if (group == "image") return imageHandlers();
  if (group == "resources") return resourceHandlers();
  if (group == "menu") return menuHandlers();
  if (group == "channel") return channelHandlers();
  return {};
}

std::vector<std::string_view> scriptsFor(std::string_view group) {
  if (group == "window") return {scripts::dragRegions()};
  if (group == "webview") return {scripts::print()};
  return {};
}

}  // namespace

std::vector<OperationGroup> builtinGroups() {
  std::vector<OperationGroup> groups;
  for (const auto& entry : builtinGroupTable()) {
    std::string name(entry.name);
    auto handlers = std::make_shared<const GroupHandlers>(handlersFor(entry.name));
    groups.push_back(OperationGroup{
        .name = name,
        .operations = {entry.operations.begin(), entry.operations.end()},
        .pageScripts = scriptsFor(entry.name),
        .invoke =
            [name, handlers](const AppHandle& app, const Invocation& inv, const Reply& reply) {
              auto it = handlers->find(inv.operation);
              if (it == handlers->end()) {
                reply(Error{"Command " + name + ":" + inv.operation + " is not implemented"});
                return;
              }
              reply(it->second(app, inv));
            },
    });
  }
  return groups;
}

}  // namespace webshell
