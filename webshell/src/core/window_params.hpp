#pragma once

// What a window is built with, decided once for every backend: the checked
// geometry, the switches, the web view's settings and the address it loads.

#include <optional>
#include <string>
#include <string_view>

#include "core/runtime.hpp"
#include "webshell/config.hpp"

namespace webshell {

// At least 1 × 1 and finite.
Result<void> checkWindowSize(LogicalSize size);
// At least 0 × 0 and finite; none means no minimum.
Result<void> checkMinSize(const std::optional<LogicalSize>& size);

// The configuration's geometry as the backend applies it. A minimum or
// maximum with one side set gets 0 or kUnboundedLength for the other.
Result<WindowGeometry> windowGeometry(const WindowSpec& windowSpec);
WindowSwitches windowSwitches(const WindowSpec& windowSpec);
WebViewSettings webViewSettings(const WindowSpec& windowSpec);

// The address a window loads. A relative content address is resolved against
// the base: the content source's address if it names one, else the private
// scheme's origin; "index.html" is the base itself.
std::string startUrlFor(const WindowSpec& windowSpec, const ContentSource& content, std::string_view origin);

}  // namespace webshell
