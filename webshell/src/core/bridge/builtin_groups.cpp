#include "core/bridge/builtin_groups.hpp"

#include <functional>
#include <map>
#include <string>

#include "core/bridge/group_table.hpp"
#include "core/bridge/path_group.hpp"
#include "core/bridge/resources.hpp"
#include "core/bridge/scripts.hpp"
#include "webshell/app.hpp"

namespace webshell {
namespace {

using nlohmann::json;
using Handler = std::function<Result<json>(const AppHandle&, const Invocation&)>;

Error badArgs(const std::string& group, const Invocation& inv, std::string_view what) {
  return Error{"Command " + group + ":" + inv.operation + ": " + std::string(what)};
}

std::optional<double> number(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::uint64_t> rid(const json& args) {
  auto it = args.find("rid");
  if (it == args.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// The window an operation acts on: "label" if given, else the caller's.
Result<Window> targetWindow(const AppHandle& app, const Invocation& inv) {
  std::string label = inv.windowLabel;
  if (auto it = inv.arguments.find("label"); it != inv.arguments.end()) {
    if (!it->is_string()) return badArgs("window", inv, "\"label\" must be a string");
    label = it->get<std::string>();
  }
  auto window = app.getWebviewWindow(label);
  if (!window) return Error{"window not found: " + label};
  return *window;
}

Result<json> fromVoid(const Result<void>& r) {
  if (!r) return r.error();
  return json(nullptr);
}

std::map<std::string, Handler, std::less<>> windowHandlers() {
  return {
      {"get_all_windows",
       [](const AppHandle& app, const Invocation&) -> Result<json> { return json(app.windowLabels()); }},
      {"set_title",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto title = inv.arguments.find("title");
         if (title == inv.arguments.end() || !title->is_string()) {
           return badArgs("window", inv, "\"title\" must be a string");
         }
         auto w = targetWindow(app, inv);
         if (!w) return w.error();
         return fromVoid(w->setTitle(title->get<std::string>()));
       }},
      {"set_size",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto width = number(inv.arguments, "width"), height = number(inv.arguments, "height");
         if (!width || !height) return badArgs("window", inv, "\"width\" and \"height\" must be numbers");
         auto w = targetWindow(app, inv);
         if (!w) return w.error();
         return fromVoid(w->setSize(LogicalSize{*width, *height}));
       }},
      {"set_min_size",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto width = number(inv.arguments, "width"), height = number(inv.arguments, "height");
         if (width.has_value() != height.has_value()) {
           return badArgs("window", inv, "\"width\" and \"height\" go together");
         }
         auto w = targetWindow(app, inv);
         if (!w) return w.error();
         std::optional<LogicalSize> size;
         if (width) size = LogicalSize{*width, *height};
         return fromVoid(w->setMinSize(size));
       }},
      {"close",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto w = targetWindow(app, inv);
         if (!w) return w.error();
         return fromVoid(w->close());
       }},
  };
}

std::map<std::string, Handler, std::less<>> appHandlers() {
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

std::map<std::string, Handler, std::less<>> imageHandlers() {
  auto imageOf = [](const AppHandle& app, const Invocation& inv) -> Result<RgbaImage> {
    auto id = rid(inv.arguments);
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

std::map<std::string, Handler, std::less<>> resourceHandlers() {
  return {
      {"close",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto id = rid(inv.arguments);
         if (!id) return badArgs("resources", inv, "\"rid\" must be a resource number");
         if (!ResourceTable::of(app).close(*id)) return Error{"resource " + std::to_string(*id) + " not found"};
         return json(nullptr);
       }},
  };
}

std::map<std::string, Handler, std::less<>> handlersFor(std::string_view group) {
  if (group == "path") return pathHandlers();
  if (group == "window") return windowHandlers();
  if (group == "app") return appHandlers();
  if (group == "image") return imageHandlers();
  if (group == "resources") return resourceHandlers();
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
    auto handlers = std::make_shared<const std::map<std::string, Handler, std::less<>>>(handlersFor(entry.name));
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
