// The window and web-view groups. Every argument is checked here; the
// backend gets finished values (runtime.hpp).

#include <algorithm>
#include <cmath>

#include "core/groups/builtin_groups.hpp"
#include "core/runtime.hpp"
#include "core/window/print_dialogs.hpp"
#include "core/window/window_params.hpp"
#include "core/window/window_registry.hpp"
#include "embedded_scripts.hpp"

namespace webshell {
namespace {

using nlohmann::json;
using Handler = Operation<WindowParts>::Handler;
using Target = Result<std::string> (*)(const WindowParts&, const Invocation&);

// The window an operation acts on: "label" if given, else the caller's.
Result<std::string> windowLabel(const WindowParts& p, const Invocation& inv, std::string_view group,
                                const std::string& own) {
  std::string label = own;
  if (auto it = inv.arguments.find("label"); it != inv.arguments.end()) {
    if (!it->is_string()) return badArgs(group, inv, "\"label\" must be a string");
    label = it->get<std::string>();
  }
  if (!p.windows.contains(label)) {
    return Error{std::string(group == "webview" ? "webview" : "window") + " not found: " + label};
  }
  return label;
}

Result<std::string> targetWindow(const WindowParts& p, const Invocation& inv) {
  return windowLabel(p, inv, "window", inv.windowLabel);
}
// Each window holds one web view of its own label.
Result<std::string> targetWebview(const WindowParts& p, const Invocation& inv) {
  return windowLabel(p, inv, "webview", inv.webviewLabel);
}

json sizeJson(LogicalSize s) { return json{{"width", s.width}, {"height", s.height}}; }
json positionJson(LogicalPosition p) { return json{{"x", p.x}, {"y", p.y}}; }

// A handler that reads one thing of the window's state.
template <class Read>
Handler reading(Read read, Target target = targetWindow) {
  return [read, target](const WindowParts& p, const Invocation& inv) -> Result<json> {
    auto label = target(p, inv);
    if (!label) return label.error();
    auto state = p.runtime.windowState(*label);
    if (!state) return state.error();
    return read(*state);
  };
}

Result<json> apply(const WindowParts& p, const std::string& label, const WindowChange& change) {
  return nullOr(changeLiveWindow(p.windows, p.runtime, label, change));
}

// Moves the window's frame there, within what the platform can place: past
// that, a platform puts the window somewhere else.
Result<json> placeAt(const WindowParts& p, const Invocation& inv, const std::string& label, LogicalPosition at) {
  auto state = p.runtime.windowState(label);
  if (!state) return state.error();
  if (auto r = checkPlaceable(at, state->scaleFactor, p.runtime.placeableCoordinateLimit()); !r) {
    return badArgs("window", inv, r.error().message);
  }
  return apply(p, label, SetPosition{at});
}

// A handler that makes one change that needs no arguments.
Handler changing(const WindowChange& change, Target target = targetWindow) {
  return [change, target](const WindowParts& p, const Invocation& inv) -> Result<json> {
    auto label = target(p, inv);
    if (!label) return label.error();
    return apply(p, *label, change);
  };
}

// A handler that takes a value from its arguments (their errors come before
// a missing window's), then acts with it on its target.
template <class Read, class Act>
Handler withValue(Read read, Act act, Target target = targetWindow) {
  return [read, act, target](const WindowParts& p, const Invocation& inv) -> Result<json> {
    auto value = read(inv);
    if (!value) return value.error();
    auto label = target(p, inv);
    if (!label) return label.error();
    return act(p, *label, std::move(*value));
  };
}

// A handler that sets one switch from a boolean argument.
template <class Change>
Handler switching(const char* key) {
  return withValue(
      [key](const Invocation& inv) {
        return requiredArgument<bool>("window", inv, key, "\"" + std::string(key) + "\" must be a boolean");
      },
      [](const WindowParts& p, const std::string& label, bool on) { return apply(p, label, Change{on}); });
}

// A size from "width" and "height", both required.
Result<LogicalSize> requiredSize(const Invocation& inv) {
  auto width = argument<double>(inv.arguments, "width"), height = argument<double>(inv.arguments, "height");
  if (!width || !height) return badArgs("window", inv, "\"width\" and \"height\" must be numbers");
  return LogicalSize{*width, *height};
}

// An optional size from "width" and "height", which go together.
Result<std::optional<LogicalSize>> optionalSize(const Invocation& inv) {
  auto width = argument<double>(inv.arguments, "width"), height = argument<double>(inv.arguments, "height");
  if (width.has_value() != height.has_value()) return badArgs("window", inv, "\"width\" and \"height\" go together");
  if (!width) return std::optional<LogicalSize>{};
  return std::optional<LogicalSize>{LogicalSize{*width, *height}};
}

// The value once the check passes.
template <class T, class Check>
Result<T> checked(Result<T> value, Check check) {
  if (!value) return value;
  if (auto r = check(*value); !r) return r.error();
  return value;
}

// Toggles maximize; the drag regions' double click does so only for a window
// that may be maximized.
Result<json> toggleMaximize(const WindowParts& p, const Invocation& inv, bool onlyIfMaximizable) {
  auto label = targetWindow(p, inv);
  if (!label) return label.error();
  auto state = p.runtime.windowState(*label);
  if (!state) return state.error();
  if (onlyIfMaximizable) {
    auto configured =
        std::find_if(p.configured.begin(), p.configured.end(), [&](const WindowSpec& w) { return w.label == *label; });
    bool maximizable = configured == p.configured.end() || configured->switches.maximizable;
    if (!state->resizable || !maximizable) return json(nullptr);
  }
  return apply(p, *label, SetMaximized{!state->maximized});
}

constexpr auto kDefault = Grant::ByDefault;
constexpr auto kNamed = Grant::Explicitly;

// Each window holds one web view, under the window's label.
Result<json> allLabels(const WindowParts& p, const Invocation& /*inv*/) { return json(p.windows.labels()); }

}  // namespace

GroupDeclaration<WindowParts> windowGroup() {
  return {
      .name = "window",
      .operations =
          {
              {"get_all_windows", kDefault, allLabels},
              {"title", kDefault, reading([](const WindowState& s) { return json(s.title); })},
              {"inner_size", kDefault, reading([](const WindowState& s) { return sizeJson(s.innerSize); })},
              {"outer_size", kDefault, reading([](const WindowState& s) { return sizeJson(s.outerSize); })},
              {"inner_position", kDefault, reading([](const WindowState& s) { return positionJson(s.innerPosition); })},
              {"outer_position", kDefault, reading([](const WindowState& s) { return positionJson(s.outerPosition); })},
              {"scale_factor", kDefault, reading([](const WindowState& s) { return json(s.scaleFactor); })},
              {"is_maximized", kDefault, reading([](const WindowState& s) { return json(s.maximized); })},
              {"is_minimized", kDefault, reading([](const WindowState& s) { return json(s.minimized); })},
              {"is_fullscreen", kDefault, reading([](const WindowState& s) { return json(s.fullscreen); })},
              {"is_focused", kDefault, reading([](const WindowState& s) { return json(s.focused); })},
              {"is_visible", kDefault, reading([](const WindowState& s) { return json(s.visible); })},
              {"set_title", kNamed,
               withValue(
                   [](const Invocation& inv) {
                     return requiredArgument<std::string>("window", inv, "title", "\"title\" must be a string");
                   },
                   [](const WindowParts& p, const std::string& label, const std::string& title) {
                     return apply(p, label, SetTitle{title});
                   })},
              {"set_size", kNamed,
               withValue(requiredSize,
                         [](const WindowParts& p, const std::string& label, LogicalSize size) -> Result<json> {
                           if (auto r = checkWindowSize(size); !r) return r.error();
                           return apply(p, label, SetSize{size});
                         })},
              {"set_min_size", kNamed,
               withValue(
                   optionalSize,
                   [](const WindowParts& p, const std::string& label, std::optional<LogicalSize> size) -> Result<json> {
                     if (auto r = checkMinSize(size); !r) return r.error();
                     return apply(p, label, SetMinSize{size});
                   })},
              {"set_max_size", kNamed,
               withValue([](const Invocation& inv) { return checked(optionalSize(inv), checkMaxSize); },
                         [](const WindowParts& p, const std::string& label, std::optional<LogicalSize> size) {
                           return apply(p, label, SetMaxSize{size});
                         })},
              {"set_position", kNamed,
               [](const WindowParts& p, const Invocation& inv) -> Result<json> {
                 auto x = argument<double>(inv.arguments, "x"), y = argument<double>(inv.arguments, "y");
                 if (!x || !y) return badArgs("window", inv, "\"x\" and \"y\" must be numbers");
                 const LogicalPosition at{*x, *y};
                 if (auto r = checkWindowPosition(at); !r) return r.error();
                 auto label = targetWindow(p, inv);
                 if (!label) return label.error();
                 return placeAt(p, inv, *label, at);
               }},
              {"set_resizable", kNamed, switching<SetResizable>("resizable")},
              {"set_fullscreen", kNamed, switching<SetFullscreen>("fullscreen")},
              {"set_focus", kNamed, changing(FocusWindow{})},
              {"maximize", kNamed, changing(SetMaximized{true})},
              {"unmaximize", kNamed, changing(SetMaximized{false})},
              {"toggle_maximize", kNamed,
               [](const WindowParts& p, const Invocation& inv) { return toggleMaximize(p, inv, false); }},
              {"minimize", kNamed, changing(SetMinimized{true})},
              {"unminimize", kNamed, changing(SetMinimized{false})},
              {"show", kNamed, changing(SetVisible{true})},
              {"hide", kNamed, changing(SetVisible{false})},
              {"close", kNamed, changing(CloseWindow{})},
              {"center", kNamed,
               [](const WindowParts& p, const Invocation& inv) -> Result<json> {
                 auto label = targetWindow(p, inv);
                 if (!label) return label.error();
                 auto state = p.runtime.windowState(*label);
                 if (!state) return state.error();
                 // Whole pixels, so that no toolkit rounds the two sides differently.
                 const LogicalRect& area = state->workArea;
                 const LogicalPosition at{
                     std::floor(area.position.x + (area.size.width - state->outerSize.width) / 2),
                     std::floor(area.position.y + (area.size.height - state->outerSize.height) / 2)};
                 if (auto r = checkWindowPosition(at); !r) return r.error();
                 return placeAt(p, inv, *label, at);
               }},
              {"start_dragging", kNamed, changing(StartDragging{})},
              {"internal_toggle_maximize", kNamed,
               [](const WindowParts& p, const Invocation& inv) { return toggleMaximize(p, inv, true); }},
          },
      .pageScripts = {scripts::dragRegions()}};
}

GroupDeclaration<WindowParts> webviewGroup() {
  return {.name = "webview",
          .operations =
              {
                  {"get_all_webviews", kDefault, allLabels},
                  {"webview_size", kDefault,
                   reading([](const WindowState& s) { return sizeJson(s.webview.size); }, targetWebview)},
                  {"webview_position", kDefault,
                   reading([](const WindowState& s) { return positionJson(s.webview.position); }, targetWebview)},
                  {"set_webview_focus", kNamed, changing(FocusWebview{}, targetWebview)},
                  {"set_webview_zoom", kNamed,
                   withValue(
                       [](const Invocation& inv) {
                         return checked(
                             requiredArgument<double>("webview", inv, "factor", "\"factor\" must be a number"),
                             checkZoomFactor);
                       },
                       [](const WindowParts& p, const std::string& label, double factor) {
                         return apply(p, label, SetWebviewZoom{factor});
                       },
                       targetWebview)},
                  {"print", kNamed,
                   [](const WindowParts& p, const Invocation& inv) -> Result<json> {
                     auto label = targetWebview(p, inv);
                     if (!label) return label.error();
                     return nullOr(printWebview(p.windows, p.runtime, *label));
                   }},
              },
          .pageScripts = {scripts::print()}};
}

}  // namespace webshell
