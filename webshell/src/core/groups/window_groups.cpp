// The window and web-view groups. Every argument is checked here; the
// backend gets finished values (runtime.hpp).

#include <algorithm>
#include <cmath>

#include "core/groups/builtin_groups.hpp"
#include "core/window/window_gate.hpp"
#include "core/window/window_params.hpp"
#include "embedded_scripts.hpp"

namespace webshell {
namespace {

using nlohmann::json;
using Handler = std::function<Result<json>(const WindowParts&, const Call&)>;
using Target = Result<LiveWindow> (*)(const WindowParts&, const Call&);

// The label an operation acts on: "label" if given, else the caller's own.
Result<std::string> labelOf(const Call& call, const std::string& own) {
  const auto& args = call.invocation.arguments;
  auto it = args.find("label");
  if (it == args.end()) return own;
  if (!it->is_string()) return call.error("\"label\" must be a string");
  return it->get<std::string>();
}

Result<LiveWindow> targetWindow(const WindowParts& p, const Call& call) {
  auto label = labelOf(call, call.invocation.windowLabel);
  if (!label) return label.error();
  return p.windows.live(*label);
}
// Each window holds one web view of its own label.
Result<LiveWindow> targetWebview(const WindowParts& p, const Call& call) {
  auto label = labelOf(call, call.invocation.webviewLabel);
  if (!label) return label.error();
  auto window = p.windows.live(*label);
  if (!window) return Error{"webview not found: " + *label};
  return window;
}

json sizeJson(LogicalSize s) { return json{{"width", s.width}, {"height", s.height}}; }
json positionJson(LogicalPosition p) { return json{{"x", p.x}, {"y", p.y}}; }

// A handler that reads one thing of the window's state.
template <class Read>
Handler reading(Read read, Target target = targetWindow) {
  return [read, target](const WindowParts& p, const Call& call) -> Result<json> {
    auto window = target(p, call);
    if (!window) return window.error();
    auto state = p.windows.state(*window);
    if (!state) return state.error();
    return read(*state);
  };
}

Result<json> apply(const WindowParts& p, const LiveWindow& window, const WindowChange& change) {
  return nullOr(p.windows.change(window, change));
}

// Moves the window's frame there, within what the platform can place: past
// that, a platform puts the window somewhere else.
Result<json> placeAt(const WindowParts& p, const Call& call, const LiveWindow& window, LogicalPosition at) {
  auto state = p.windows.state(window);
  if (!state) return state.error();
  if (auto r = checkPlaceable(at, state->scaleFactor, p.windows.placeableCoordinateLimit()); !r) {
    return call.error(r.error().message);
  }
  return apply(p, window, SetPosition{at});
}

// A handler that makes one change that needs no arguments.
Handler changing(const WindowChange& change, Target target = targetWindow) {
  return [change, target](const WindowParts& p, const Call& call) -> Result<json> {
    auto window = target(p, call);
    if (!window) return window.error();
    return apply(p, *window, change);
  };
}

// A handler that takes a value from its arguments (their errors come before
// a missing window's), then acts with it on its target.
template <class Read, class Act>
Handler withValue(Read read, Act act, Target target = targetWindow) {
  return [read, act, target](const WindowParts& p, const Call& call) -> Result<json> {
    auto value = read(call);
    if (!value) return value.error();
    auto window = target(p, call);
    if (!window) return window.error();
    return act(p, *window, std::move(*value));
  };
}

// A handler that sets one switch from a boolean argument.
template <class Change>
Handler switching(const char* key) {
  return withValue(
      [key](const Call& call) {
        return requiredArgument<bool>(call, key, "\"" + std::string(key) + "\" must be a boolean");
      },
      [](const WindowParts& p, const LiveWindow& window, bool on) { return apply(p, window, Change{on}); });
}

// A size from "width" and "height", both required.
Result<LogicalSize> requiredSize(const Call& call) {
  auto width = argument<double>(call, "width"), height = argument<double>(call, "height");
  if (!width || !height) return call.error("\"width\" and \"height\" must be numbers");
  return LogicalSize{*width, *height};
}

// An optional size from "width" and "height", which go together.
Result<std::optional<LogicalSize>> optionalSize(const Call& call) {
  auto width = argument<double>(call, "width"), height = argument<double>(call, "height");
  if (width.has_value() != height.has_value()) return call.error("\"width\" and \"height\" go together");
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
Result<json> toggleMaximize(const WindowParts& p, const Call& call, bool onlyIfMaximizable) {
  auto window = targetWindow(p, call);
  if (!window) return window.error();
  auto state = p.windows.state(*window);
  if (!state) return state.error();
  if (onlyIfMaximizable) {
    auto configured = std::find_if(p.configured.begin(), p.configured.end(),
                                   [&](const WindowSpec& w) { return w.label == window->label(); });
    bool maximizable = configured == p.configured.end() || configured->switches.maximizable;
    if (!state->resizable || !maximizable) return json(nullptr);
  }
  return apply(p, *window, SetMaximized{!state->maximized});
}

// Each window holds one web view, under the window's label.
Result<json> allLabels(const WindowParts& p, const Call& /*call*/) { return json(p.windows.labels()); }

}  // namespace

GroupDeclaration<WindowParts> windowGroup() {
  return {.name = "window",
          .operations =
              {
                  {"get_all_windows", Grant::ByDefault, allLabels},
                  {"title", Grant::ByDefault, reading([](const WindowState& s) { return json(s.title); })},
                  {"inner_size", Grant::ByDefault, reading([](const WindowState& s) { return sizeJson(s.innerSize); })},
                  {"outer_size", Grant::ByDefault, reading([](const WindowState& s) { return sizeJson(s.outerSize); })},
                  {"inner_position", Grant::ByDefault,
                   reading([](const WindowState& s) { return positionJson(s.innerPosition); })},
                  {"outer_position", Grant::ByDefault,
                   reading([](const WindowState& s) { return positionJson(s.outerPosition); })},
                  {"scale_factor", Grant::ByDefault, reading([](const WindowState& s) { return json(s.scaleFactor); })},
                  {"is_maximized", Grant::ByDefault, reading([](const WindowState& s) { return json(s.maximized); })},
                  {"is_minimized", Grant::ByDefault, reading([](const WindowState& s) { return json(s.minimized); })},
                  {"is_fullscreen", Grant::ByDefault, reading([](const WindowState& s) { return json(s.fullscreen); })},
                  {"is_focused", Grant::ByDefault, reading([](const WindowState& s) { return json(s.focused); })},
                  {"is_visible", Grant::ByDefault, reading([](const WindowState& s) { return json(s.visible); })},
                  {"set_title", Grant::Explicitly,
                   withValue(
                       [](const Call& call) {
                         return requiredArgument<std::string>(call, "title", "\"title\" must be a string");
                       },
                       [](const WindowParts& p, const LiveWindow& window, const std::string& title) {
                         return apply(p, window, SetTitle{title});
                       })},
                  {"set_size", Grant::Explicitly,
                   withValue(requiredSize,
                             [](const WindowParts& p, const LiveWindow& window, LogicalSize size) -> Result<json> {
                               if (auto r = checkWindowSize(size); !r) return r.error();
                               return apply(p, window, SetSize{size});
                             })},
                  {"set_min_size", Grant::Explicitly,
                   withValue(optionalSize,
                             [](const WindowParts& p, const LiveWindow& window,
                                std::optional<LogicalSize> size) -> Result<json> {
                               if (auto r = checkMinSize(size); !r) return r.error();
                               return apply(p, window, SetMinSize{size});
                             })},
                  {"set_max_size", Grant::Explicitly,
                   withValue([](const Call& call) { return checked(optionalSize(call), checkMaxSize); },
                             [](const WindowParts& p, const LiveWindow& window, std::optional<LogicalSize> size) {
                               return apply(p, window, SetMaxSize{size});
                             })},
                  {"set_position", Grant::Explicitly,
                   [](const WindowParts& p, const Call& call) -> Result<json> {
                     auto x = argument<double>(call, "x"), y = argument<double>(call, "y");
                     if (!x || !y) return call.error("\"x\" and \"y\" must be numbers");
                     const LogicalPosition at{*x, *y};
                     if (auto r = checkWindowPosition(at); !r) return r.error();
                     auto window = targetWindow(p, call);
                     if (!window) return window.error();
                     return placeAt(p, call, *window, at);
                   }},
                  {"set_resizable", Grant::Explicitly, switching<SetResizable>("resizable")},
                  {"set_fullscreen", Grant::Explicitly, switching<SetFullscreen>("fullscreen")},
                  {"set_focus", Grant::Explicitly, changing(FocusWindow{})},
                  {"maximize", Grant::Explicitly, changing(SetMaximized{true})},
                  {"unmaximize", Grant::Explicitly, changing(SetMaximized{false})},
                  {"toggle_maximize", Grant::Explicitly,
                   [](const WindowParts& p, const Call& call) { return toggleMaximize(p, call, false); }},
                  {"minimize", Grant::Explicitly, changing(SetMinimized{true})},
                  {"unminimize", Grant::Explicitly, changing(SetMinimized{false})},
                  {"show", Grant::Explicitly, changing(SetVisible{true})},
                  {"hide", Grant::Explicitly, changing(SetVisible{false})},
                  {"close", Grant::Explicitly, changing(CloseWindow{})},
                  {"center", Grant::Explicitly,
                   [](const WindowParts& p, const Call& call) -> Result<json> {
                     auto window = targetWindow(p, call);
                     if (!window) return window.error();
                     auto state = p.windows.state(*window);
                     if (!state) return state.error();
                     // Whole pixels, so that no toolkit rounds the two sides differently.
                     const LogicalRect& area = state->workArea;
                     const LogicalPosition at{
                         std::floor(area.position.x + (area.size.width - state->outerSize.width) / 2),
                         std::floor(area.position.y + (area.size.height - state->outerSize.height) / 2)};
                     if (auto r = checkWindowPosition(at); !r) return r.error();
                     return placeAt(p, call, *window, at);
                   }},
                  {"start_dragging", Grant::Explicitly, changing(StartDragging{})},
                  {"internal_toggle_maximize", Grant::Explicitly,
                   [](const WindowParts& p, const Call& call) { return toggleMaximize(p, call, true); }},
              },
          .pageScripts = {scripts::dragRegions()}};
}

GroupDeclaration<WindowParts> webviewGroup() {
  return {.name = "webview",
          .operations =
              {
                  {"get_all_webviews", Grant::ByDefault, allLabels},
                  {"webview_size", Grant::ByDefault,
                   reading([](const WindowState& s) { return sizeJson(s.webview.size); }, targetWebview)},
                  {"webview_position", Grant::ByDefault,
                   reading([](const WindowState& s) { return positionJson(s.webview.position); }, targetWebview)},
                  {"set_webview_focus", Grant::Explicitly, changing(FocusWebview{}, targetWebview)},
                  {"set_webview_zoom", Grant::Explicitly,
                   withValue(
                       [](const Call& call) {
                         return checked(requiredArgument<double>(call, "factor", "\"factor\" must be a number"),
                                        checkZoomFactor);
                       },
                       [](const WindowParts& p, const LiveWindow& window, double factor) {
                         return apply(p, window, SetWebviewZoom{factor});
                       },
                       targetWebview)},
                  {"print", Grant::Explicitly,
                   [](const WindowParts& p, const Call& call) -> Result<json> {
                     auto window = targetWebview(p, call);
                     if (!window) return window.error();
                     return nullOr(p.windows.print(*window));
                   }},
              },
          .pageScripts = {scripts::print()}};
}

}  // namespace webshell
