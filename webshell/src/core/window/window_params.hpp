#pragma once

// What a window is built with, decided once for every backend: the checked
// geometry, the switches, the web view's settings and the address it loads.

#include <optional>
#include <string>
#include <string_view>

#include "core/runtime.hpp"
#include "webshell/config.hpp"

namespace webshell {

// The largest length or coordinate, in either direction, that a window is
// given: far beyond any desktop, and safe in every toolkit's integers.
inline constexpr double kMaxWindowCoordinate = 100000;

// At least 1 × 1, finite and no larger than kMaxWindowCoordinate.
Result<void> checkWindowSize(LogicalSize size);
// At least 0 × 0 and no larger than kMaxWindowCoordinate; none means no
// minimum.
Result<void> checkMinSize(const std::optional<LogicalSize>& size);
// More than 0 × 0 and no larger than kMaxWindowCoordinate; none means no
// maximum.
Result<void> checkMaxSize(const std::optional<LogicalSize>& size);
// Each coordinate within ±kMaxWindowCoordinate.
Result<void> checkWindowPosition(LogicalPosition position);
// Within what the platform can place on a screen of that scale factor (see
// Runtime::placeableCoordinateLimit); the refusal names the bound in logical
// pixels.
Result<void> checkPlaceable(LogicalPosition position, double scaleFactor, std::optional<double> deviceLimit);
// Finite and positive, at most 100 (ten thousand per cent).
Result<void> checkZoomFactor(double factor);

// Where the window goes at creation: centred when asked, even with a
// position; else at the position; else where the system puts it.
WindowPlacement placementFor(const WindowSpec& windowSpec);
// The configuration's geometry as the backend applies it. A minimum or
// maximum with one side set gets 0 or kUnboundedLength for the other.
Result<WindowGeometry> windowGeometry(const WindowSpec& windowSpec);
WindowSwitches windowSwitches(const WindowSpec& windowSpec);
WebviewSettings webviewSettings(const WindowSpec& windowSpec);

// The address a window loads. A relative content address is resolved against
// the base: the content source's address if it names one, else the private
// scheme's origin; "index.html" is the base itself.
std::string startUrlFor(const WindowSpec& windowSpec, const ContentSource& content, std::string_view origin);

}  // namespace webshell
