#pragma once

// Window creation: an NSWindow from the core's description of a window, and
// its WKWebView's configuration (the private scheme, the framework's
// scripts, the bridge, the data store) and settings.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cocoa/cocoa_bridge.h"
#include "cocoa/cocoa_navigation.h"
#include "cocoa/cocoa_scheme.h"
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
struct DelegatedWindow {
  WebshellWindow* window = nil;
  WebshellWindowDelegate* delegate = nil;
};

// Creates the window with its title, content size, minimum, maximum, place
// and switches, not yet shown; one that the system is to place is centred.
// onClosed runs on the main thread when the window closes (its close button,
// performClose:, or close).
DelegatedWindow makeWindow(std::string_view title, const WindowGeometry& geometry, const WindowSwitches& switches,
                           std::function<void()> onClosed);

// The top edge of the primary screen (the one with the menu bar, where
// AppKit's origin is), from which the core's coordinates count down.
CGFloat primaryTop();

// What every web view of the runtime shares, and what is the window's own.
struct WebviewParts {
  WebshellSchemeHandler* schemeHandler = nil;
  NSString* schemeName = nil;
  WebshellBridgeHandler* bridgeHandler = nil;
};

// The scripts as user scripts at document start in the main frame of the page
// world, where the bridge handler is too; the private scheme; the bridge
// under kBridgeHandlerName; the default persistent data store; and whether
// the page's own scripts run. WebKit copies a configuration when it makes a
// web view, so this is complete before.
WKWebViewConfiguration* makeConfiguration(const WebviewSettings& settings, std::span<const std::string> initScripts,
                                          const WebviewParts& parts);

// The web view with that configuration, its navigation delegate and user
// agent, and an inspector only when the settings ask for one and macOS has
// the switch (13.3); earlier versions offer none without a private setting.
WKWebView* makeWebview(NSRect frame, WKWebViewConfiguration* configuration, const WebviewSettings& settings,
                       WebshellNavigationDelegate* navigationDelegate);

// The address of the page the web view shows, by its own record.
std::string pageAddressOf(WKWebView* webview);

}  // namespace webshell::cocoa
