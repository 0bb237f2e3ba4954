#pragma once

// An NSWindow from the core's description of a window.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cocoa/cocoa_support.h"
#include "webshell/geometry.hpp"

@class WebshellWindowDelegate;

namespace webshell::cocoa {

// What AppKit can express of a window's configuration. Sizes are the content
// area's, already checked by the core.
struct WindowLook {
  std::string title;
  LogicalSize contentSize;
  std::optional<LogicalSize> minSize;
  std::optional<LogicalSize> maxSize;
  std::optional<LogicalPosition> position;  // the window's top-left corner
  bool resizable = true;
  bool closable = true;
  bool minimizable = true;
  bool decorations = true;  // a title bar and frame
};

// The style mask for the switches: titled only with decorations, the
// buttons and resizing as asked.
NSWindowStyleMask styleMaskFor(const WindowLook& look);

// A window and its delegate, which AppKit holds only weakly.
struct Window {
  NSWindow* window = nil;
  WebshellWindowDelegate* delegate = nil;
};

// Creates the window, not yet shown. onClosed runs on the main thread when
// the window closes (its close button, performClose:, or close).
Window makeWindow(const WindowLook& look, std::function<void()> onClosed);

void setTitle(NSWindow* window, std::string_view title);
void setContentSize(NSWindow* window, LogicalSize size);
// No minimum: the content area may shrink to nothing.
void setContentMinSize(NSWindow* window, std::optional<LogicalSize> size);
// No maximum: the content area may grow without bound.
void setContentMaxSize(NSWindow* window, std::optional<LogicalSize> size);

}  // namespace webshell::cocoa
