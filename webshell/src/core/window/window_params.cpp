/*
 * Checks the numbers a window is configured with and derives from its WindowSpec the geometry,
 * switches, web view settings and start address. The check functions each return an error or
 * success and change nothing. windowGeometry combines several of them and stops at the first
 * failure, so a geometry it returns has passed them all.
 */
#include "core/window/window_params.hpp"

#include <cmath>
#include <string>

namespace webshell {

namespace {
// The isfinite test refuses NaN and both infinities; the upper bound is the same for every caller,
// and only the floor varies.
bool finiteAtLeast(double v, double floor) { return std::isfinite(v) && v >= floor && v <= kMaxWindowCoordinate; }
}  // namespace

Result<void> checkWindowSize(LogicalSize size) {
  if (!finiteAtLeast(size.width, 1) || !finiteAtLeast(size.height, 1)) return Error{"invalid window size"};
  return success();
}

Result<void> checkMinSize(const std::optional<LogicalSize>& size) {
  if (size && (!finiteAtLeast(size->width, 0) || !finiteAtLeast(size->height, 0))) {
    return Error{"invalid minimum size"};
  }
  return success();
}

Result<void> checkMaxSize(const std::optional<LogicalSize>& size) {
  if (size &&
      (!finiteAtLeast(size->width, 0) || !finiteAtLeast(size->height, 0) || size->width == 0 || size->height == 0)) {
    return Error{"invalid maximum size"};
  }
  return success();
}

Result<void> checkWindowPosition(LogicalPosition position) {
  if (!finiteAtLeast(position.x, -kMaxWindowCoordinate) || !finiteAtLeast(position.y, -kMaxWindowCoordinate)) {
    return Error{"invalid window position"};
  }
  return success();
}

Result<void> checkPlaceable(LogicalPosition position, double scaleFactor, std::optional<double> deviceLimit) {
  if (!deviceLimit) return success();
  // The limit is in device pixels and the position in logical ones: a limit of 1001 at scale 2
  // gives 500.5, floored to 500. Flooring keeps the bound tested equal to the whole number shown
  // in the message. A scale of zero or less counts as 1.
  const double limit = std::floor(*deviceLimit / (scaleFactor > 0 ? scaleFactor : 1));
  if (std::abs(position.x) <= limit && std::abs(position.y) <= limit) return success();
  std::string text = "the window cannot be placed beyond ±";
  text += std::to_string(static_cast<long long>(limit));
  text += " on this screen";
  return Error{std::move(text)};
}

Result<void> checkZoomFactor(double factor) {
  if (!std::isfinite(factor) || factor <= 0 || factor > 100) return Error{"invalid zoom factor"};
  return success();
}

WindowPlacement placementFor(const WindowSpec& windowSpec) {
  // Centring is asked for at creation, so it wins over a position given too.
  if (windowSpec.center) return Centered{};
  if (windowSpec.position) return PlacedAt{*windowSpec.position};
  return PlacedBySystem{};
}

Result<WindowGeometry> windowGeometry(const WindowSpec& windowSpec) {
  WindowGeometry g{.size = windowSpec.size};
  if (auto r = checkWindowSize(g.size); !r) return r.error();
  if (windowSpec.minWidth || windowSpec.minHeight) {
    g.minSize = LogicalSize{windowSpec.minWidth.value_or(0), windowSpec.minHeight.value_or(0)};
    if (auto r = checkMinSize(g.minSize); !r) return r.error();
  }
  if (windowSpec.maxWidth || windowSpec.maxHeight) {
    g.maxSize =
        LogicalSize{windowSpec.maxWidth.value_or(kUnboundedLength), windowSpec.maxHeight.value_or(kUnboundedLength)};
    const LogicalSize floor = g.minSize.value_or(LogicalSize{0, 0});
    // Each side is held against the minimum: a maximum width of 300 under a minimum of 400 is
    // refused. The test for v > 0 still refuses 0 when no minimum is set. There is no upper bound
    // here, unlike in checkMaxSize.
    auto sideOk = [](double v, double low) { return !std::isnan(v) && v >= low && v > 0; };
    if (!sideOk(g.maxSize->width, floor.width) || !sideOk(g.maxSize->height, floor.height)) {
      return Error{"invalid maximum size"};
    }
  }
  // Checked even when centring will win, so a bad position is an error either way.
  if (windowSpec.position) {
    if (auto r = checkWindowPosition(*windowSpec.position); !r) return r.error();
  }
  g.placement = placementFor(windowSpec);
  return g;
}

WindowSwitches windowSwitches(const WindowSpec& w) {
  WindowSwitches s = w.switches;
  // A window that cannot take focus is not given it at creation.
  s.focus = s.focus && s.focusable;
  return s;
}

WebviewSettings webviewSettings(const WindowSpec& w) {
  // The built application carries no inspector unless a window asks for one.
  return WebviewSettings{.javascriptEnabled = !w.javascriptDisabled,
                         .developerExtras = w.devtools.value_or(false),
                         .userAgent = w.userAgent};
}

std::string startUrlFor(const WindowSpec& windowSpec, const ContentSource& content, std::string_view origin) {
  if (const auto* url = std::get_if<Url>(&windowSpec.url)) return url->toString();
  const auto& path = std::get<RelativeContent>(windowSpec.url).path;
  std::string base(origin);
  if (const auto* dist = std::get_if<Url>(&content.frontendDir)) base = dist->toString();
  // Returned before the slash is trimmed, so the base keeps its exact form.
  if (path == "index.html") return base;
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + (path.starts_with('/') ? "" : "/") + path;
}

}  // namespace webshell
