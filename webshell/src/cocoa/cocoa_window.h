#pragma once

// An NSWindow from the core's description of a window.

#include <functional>
#include <optional>
#include <string_view>

#include "cocoa/cocoa_support.h"
#include "core/runtime.hpp"

@class WebshellWindowDelegate;

// A window that takes the keyboard as its switch says (AppKit's own rule
// would refuse it to every window without a title bar), and that keeps the
// primary-button press in progress in its content, for a drag that the page
// asks for in answer to it.
@interface WebshellWindow : NSWindow {
 @public
  BOOL focusable;
  webshell::cocoa::Retained<NSEvent*> press;
}
@end

namespace webshell::cocoa {

// The style mask for the switches AppKit expresses in it: titled only with
// decorations, the buttons and resizing as the switches say.
NSWindowStyleMask styleMaskFor(const WindowSwitches& switches);

// The switches that AppKit expresses beyond the style mask: the zoom button,
// shadow, level, spaces, sharing, title visibility and transparency. (There
// is no per-window entry in the Dock to skip, and the web view, not the
// window, would have to accept the first click.)
void applyWindowSwitches(NSWindow* window, const WindowSwitches& switches);

// Shows the window as the switches say, once it has its content: zoomed when
// maximized, in front (and key when it takes focus: the core gives focus only
// to a window that can take it) when visible, and then full screen. A hidden
// window is left out of full screen, which would give it a space of its own.
void showWindow(NSWindow* window, const WindowSwitches& switches);

// A window and its delegate, which AppKit holds only weakly.
struct Window {
  WebshellWindow* window = nil;
  WebshellWindowDelegate* delegate = nil;
};

// Creates the window with its title, content size, minimum, maximum, place
// and switches, not yet shown; one that the system is to place is centred.
// onClosed runs on the main thread when the window closes (its close button,
// performClose:, or close).
Window makeWindow(std::string_view title, const WindowGeometry& geometry, const WindowSwitches& switches,
                  std::function<void()> onClosed);

// The window as AppKit reports it now, in the core's coordinates: logical
// pixels from the top-left corner of the primary screen (AppKit counts from
// its bottom-left corner). The content view is the web view.
WindowState windowStateOf(NSWindow* window);

// Applies one change (core/runtime.hpp says what each means). The web view's
// zoom is the web view's business, not the window's: false for that one.
bool applyWindowChange(WebshellWindow* window, const WindowChange& change);

void setTitle(NSWindow* window, std::string_view title);
void setContentSize(NSWindow* window, LogicalSize size);
// No minimum: the content area may shrink to nothing.
void setContentMinSize(NSWindow* window, std::optional<LogicalSize> size);
// No maximum, or an open side (kUnboundedLength): no bound there.
void setContentMaxSize(NSWindow* window, std::optional<LogicalSize> size);

}  // namespace webshell::cocoa
