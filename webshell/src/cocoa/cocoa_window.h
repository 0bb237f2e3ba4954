#pragma once

// An NSWindow from the core's description of a window.

#include <functional>
#include <optional>
#include <string_view>

#include "cocoa/cocoa_support.h"
#include "core/runtime.hpp"

@class WebshellWindowDelegate;

namespace webshell::cocoa {

// The style mask for the switches AppKit expresses in it: titled only with
// decorations, the buttons and resizing as the switches say.
NSWindowStyleMask styleMaskFor(const WindowSwitches& switches);

// A window and its delegate, which AppKit holds only weakly.
struct Window {
  NSWindow* window = nil;
  WebshellWindowDelegate* delegate = nil;
};

// Creates the window with its title, content size, minimum, maximum and
// place, not yet shown. onClosed runs on the main thread when the window
// closes (its close button, performClose:, or close).
Window makeWindow(std::string_view title, const WindowGeometry& geometry, const WindowSwitches& switches,
                  std::function<void()> onClosed);

void setTitle(NSWindow* window, std::string_view title);
void setContentSize(NSWindow* window, LogicalSize size);
// No minimum: the content area may shrink to nothing.
void setContentMinSize(NSWindow* window, std::optional<LogicalSize> size);
// No maximum, or an open side (kUnboundedLength): no bound there.
void setContentMaxSize(NSWindow* window, std::optional<LogicalSize> size);

}  // namespace webshell::cocoa
