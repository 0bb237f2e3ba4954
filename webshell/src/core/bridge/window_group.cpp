// The window and web-view groups. Every argument is checked here; the
// backend gets finished values (runtime.hpp).

#include <algorithm>
#include <cmath>

#include "core/app_state.hpp"
#include "core/bridge/group_handlers.hpp"
#include "core/print_dialogs.hpp"
#include "core/window_params.hpp"
#include "webshell/app.hpp"

namespace webshell {
namespace {

using nlohmann::json;

// The window an operation acts on: "label" if given, else the caller's.
Result<std::string> windowLabel(const AppHandle& app, const Invocation& inv, std::string_view group,
                                const std::string& own) {
  std::string label = own;
  if (auto it = inv.arguments.find("label"); it != inv.arguments.end()) {
    if (!it->is_string()) return badArgs(group, inv, "\"label\" must be a string");
    label = it->get<std::string>();
  }
  if (!AppState::of(app).windows.hasWebviewWindow(label)) {
    return Error{std::string(group == "webview" ? "webview" : "window") + " not found: " + label};
  }
  return label;
}

Result<std::string> targetWindow(const AppHandle& app, const Invocation& inv) {
  return windowLabel(app, inv, "window", inv.windowLabel);
}
// Each window holds one web view of its own label.
Result<std::string> targetWebview(const AppHandle& app, const Invocation& inv) {
  return windowLabel(app, inv, "webview", inv.webviewLabel);
}

json sizeJson(LogicalSize s) { return json{{"width", s.width}, {"height", s.height}}; }
json positionJson(LogicalPosition p) { return json{{"x", p.x}, {"y", p.y}}; }

// A handler that reads one thing of the window's state.
template <class Read>
GroupHandler reading(Read read, Result<std::string> (*target)(const AppHandle&, const Invocation&) = targetWindow) {
  return [read, target](const AppHandle& app, const Invocation& inv) -> Result<json> {
    auto label = target(app, inv);
    if (!label) return label.error();
    auto state = AppState::of(app).runtime().windowState(*label);
    if (!state) return state.error();
    return read(*state);
  };
}

Result<json> apply(const AppHandle& app, const std::string& label, const WindowChange& change) {
  return nullOr(AppState::of(app).runtime().changeWindow(label, change));
}

// Moves the window's frame there, within what the platform can place: past
// that, a platform puts the window somewhere else.
Result<json> placeAt(const AppHandle& app, const Invocation& inv, const std::string& label, LogicalPosition at) {
  Runtime& runtime = AppState::of(app).runtime();
  auto state = runtime.windowState(label);
  if (!state) return state.error();
  if (auto r = checkPlaceable(at, state->scaleFactor, runtime.placeableCoordinateLimit()); !r) {
    return badArgs("window", inv, r.error().message);
  }
  return apply(app, label, SetPosition{at});
}

// A handler that makes one change that needs no arguments.
GroupHandler changing(const WindowChange& change,
                      Result<std::string> (*target)(const AppHandle&, const Invocation&) = targetWindow) {
  return [change, target](const AppHandle& app, const Invocation& inv) -> Result<json> {
    auto label = target(app, inv);
    if (!label) return label.error();
    return apply(app, *label, change);
  };
}

// A handler that sets one switch from a boolean argument.
template <class Change>
GroupHandler switching(const char* key) {
  return [key](const AppHandle& app, const Invocation& inv) -> Result<json> {
    auto on = boolArg(inv.arguments, key);
    if (!on) return badArgs("window", inv, "\"" + std::string(key) + "\" must be a boolean");
    auto label = targetWindow(app, inv);
    if (!label) return label.error();
    return apply(app, *label, Change{*on});
  };
}

// An optional size from "width" and "height", which go together.
Result<std::optional<LogicalSize>> optionalSize(const Invocation& inv) {
  auto width = numberArg(inv.arguments, "width"), height = numberArg(inv.arguments, "height");
  if (width.has_value() != height.has_value()) return badArgs("window", inv, "\"width\" and \"height\" go together");
  if (!width) return std::optional<LogicalSize>{};
  return std::optional<LogicalSize>{LogicalSize{*width, *height}};
}

// Toggles maximize; the drag regions' double click does so only for a window
// that may be maximized.
Result<json> toggleMaximize(const AppHandle& app, const Invocation& inv, bool onlyIfMaximizable) {
  auto label = targetWindow(app, inv);
  if (!label) return label.error();
  auto state = AppState::of(app).runtime().windowState(*label);
  if (!state) return state.error();
  if (onlyIfMaximizable) {
    const auto& windows = app.context().appConfig.windows;
    auto configured =
        std::find_if(windows.begin(), windows.end(), [&](const WindowSpec& w) { return w.label == *label; });
    bool maximizable = configured == windows.end() || configured->switches.maximizable;
    if (!state->resizable || !maximizable) return json(nullptr);
  }
  return apply(app, *label, SetMaximized{!state->maximized});
}

}  // namespace

GroupHandlers windowHandlers() {
  return {
      {"get_all_windows",
       [](const AppHandle& app, const Invocation&) -> Result<json> { return json(app.windowLabels()); }},
      {"title", reading([](const WindowState& s) { return json(s.title); })},
      {"inner_size", reading([](const WindowState& s) { return sizeJson(s.innerSize); })},
      {"outer_size", reading([](const WindowState& s) { return sizeJson(s.outerSize); })},
      {"inner_position", reading([](const WindowState& s) { return positionJson(s.innerPosition); })},
      {"outer_position", reading([](const WindowState& s) { return positionJson(s.outerPosition); })},
      {"scale_factor", reading([](const WindowState& s) { return json(s.scaleFactor); })},
      {"is_maximized", reading([](const WindowState& s) { return json(s.maximized); })},
      {"is_minimized", reading([](const WindowState& s) { return json(s.minimized); })},
      {"is_fullscreen", reading([](const WindowState& s) { return json(s.fullscreen); })},
      {"is_focused", reading([](const WindowState& s) { return json(s.focused); })},
      {"is_visible", reading([](const WindowState& s) { return json(s.visible); })},
      {"set_title",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto title = textArg(inv.arguments, "title");
         if (!title) return badArgs("window", inv, "\"title\" must be a string");
         auto label = targetWindow(app, inv);
         if (!label) return label.error();
         return nullOr(app.getWebviewWindow(*label)->setTitle(std::move(*title)));
       }},
      {"set_size",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto width = numberArg(inv.arguments, "width"), height = numberArg(inv.arguments, "height");
         if (!width || !height) return badArgs("window", inv, "\"width\" and \"height\" must be numbers");
         auto label = targetWindow(app, inv);
         if (!label) return label.error();
         return nullOr(app.getWebviewWindow(*label)->setSize(LogicalSize{*width, *height}));
       }},
      {"set_min_size",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto size = optionalSize(inv);
         if (!size) return size.error();
         auto label = targetWindow(app, inv);
         if (!label) return label.error();
         return nullOr(app.getWebviewWindow(*label)->setMinSize(*size));
       }},
      {"set_max_size",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto size = optionalSize(inv);
         if (!size) return size.error();
         if (auto r = checkMaxSize(*size); !r) return r.error();
         auto label = targetWindow(app, inv);
         if (!label) return label.error();
         return apply(app, *label, SetMaxSize{*size});
       }},
      {"set_position",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto x = numberArg(inv.arguments, "x"), y = numberArg(inv.arguments, "y");
         if (!x || !y) return badArgs("window", inv, "\"x\" and \"y\" must be numbers");
         const LogicalPosition at{*x, *y};
         if (auto r = checkWindowPosition(at); !r) return r.error();
         auto label = targetWindow(app, inv);
         if (!label) return label.error();
         return placeAt(app, inv, *label, at);
       }},
      {"set_resizable", switching<SetResizable>("resizable")},
      {"set_fullscreen", switching<SetFullscreen>("fullscreen")},
      {"set_focus", changing(FocusWindow{})},
      {"maximize", changing(SetMaximized{true})},
      {"unmaximize", changing(SetMaximized{false})},
      {"toggle_maximize", [](const AppHandle& app, const Invocation& inv) { return toggleMaximize(app, inv, false); }},
      {"internal_toggle_maximize",
       [](const AppHandle& app, const Invocation& inv) { return toggleMaximize(app, inv, true); }},
      {"minimize", changing(SetMinimized{true})},
      {"unminimize", changing(SetMinimized{false})},
      {"show", changing(SetVisible{true})},
      {"hide", changing(SetVisible{false})},
      {"close",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto label = targetWindow(app, inv);
         if (!label) return label.error();
         return nullOr(app.getWebviewWindow(*label)->close());
       }},
      {"center",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto label = targetWindow(app, inv);
         if (!label) return label.error();
         auto state = AppState::of(app).runtime().windowState(*label);
         if (!state) return state.error();
         // Whole pixels, so that no toolkit rounds the two sides differently.
         const LogicalRect& area = state->workArea;
         const LogicalPosition at{std::floor(area.position.x + (area.size.width - state->outerSize.width) / 2),
                                  std::floor(area.position.y + (area.size.height - state->outerSize.height) / 2)};
         if (auto r = checkWindowPosition(at); !r) return r.error();
         return placeAt(app, inv, *label, at);
       }},
      {"start_dragging", changing(StartDragging{})},
  };
}

GroupHandlers webviewHandlers() {
  return {
      {"get_all_webviews",
       [](const AppHandle& app, const Invocation&) -> Result<json> {
         // One web view per window, under the window's label.
         return json(app.windowLabels());
       }},
      {"webview_size", reading([](const WindowState& s) { return sizeJson(s.webview.size); }, targetWebview)},
      {"webview_position",
       reading([](const WindowState& s) { return positionJson(s.webview.position); }, targetWebview)},
      {"set_webview_focus", changing(FocusWebview{}, targetWebview)},
      {"set_webview_zoom",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto factor = numberArg(inv.arguments, "factor");
         if (!factor) return badArgs("webview", inv, "\"factor\" must be a number");
         if (auto r = checkZoomFactor(*factor); !r) return r.error();
         auto label = targetWebview(app, inv);
         if (!label) return label.error();
         return apply(app, *label, SetWebviewZoom{*factor});
       }},
      {"print",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto label = targetWebview(app, inv);
         if (!label) return label.error();
         auto& state = AppState::of(app);
         return nullOr(printWebview(state.windows, state.runtime(), *label));
       }},
  };
}

}  // namespace webshell
