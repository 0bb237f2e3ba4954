// Window creation: an NSWindow and its WKWebView from the core's finished
// values, and its end.

#include "cocoa/cocoa_window.h"

#include <memory>
#include <utility>
#include <variant>

#include "cocoa/cocoa_runtime.h"
#include "cocoa/cocoa_window_changes.h"
#include "webshell/bridge.hpp"

using webshell::cocoa::guarded;

@interface WebshellWindowDelegate : NSObject <NSWindowDelegate> {
 @public
  std::function<void()> onClosed;
}
@end

@implementation WebshellWindowDelegate

- (void)windowWillClose:(NSNotification*)notification {
  (void)notification;
  guarded("a window's close", [&] {
    if (onClosed) onClosed();
  });
}

@end

@implementation WebshellWindow

- (BOOL)canBecomeKeyWindow {
  return focusable;
}

- (BOOL)canBecomeMainWindow {
  return focusable;
}

- (void)sendEvent:(NSEvent*)event {
  const NSEventType type = [event type];
  if (type == NSEventTypeLeftMouseDown) {
    NSView* content = [self contentView];
    const NSPoint at = [content convertPoint:[event locationInWindow] fromView:nil];
    press = NSPointInRect(at, [content bounds]) ? event : nil;
  } else if (type == NSEventTypeLeftMouseUp) {
    press = nil;
  }
  [super sendEvent:event];
}

@end

namespace webshell::cocoa {
// The top edge of the primary screen (the one with the menu bar, where
// AppKit's origin is), from which the core's coordinates count down.
CGFloat primaryTop() {
  NSArray* screens = [NSScreen screens];
  return [screens count] > 0 ? NSMaxY([[screens objectAtIndex:0] frame]) : 0;
}

NSWindowStyleMask styleMaskFor(const WindowSwitches& switches) {
  NSWindowStyleMask mask = switches.decorations ? NSWindowStyleMaskTitled : NSWindowStyleMaskBorderless;
  if (switches.closable) mask |= NSWindowStyleMaskClosable;
  if (switches.minimizable) mask |= NSWindowStyleMaskMiniaturizable;
  if (switches.resizable) mask |= NSWindowStyleMaskResizable;
  return mask;
}

DelegatedWindow makeWindow(std::string_view title, const WindowGeometry& geometry, const WindowSwitches& switches,
                           std::function<void()> onClosed) {
  NSRect content = NSMakeRect(0, 0, geometry.size.width, geometry.size.height);
  DelegatedWindow made;
  made.window = [[WebshellWindow alloc] initWithContentRect:content
                                                  styleMask:styleMaskFor(switches)
                                                    backing:NSBackingStoreBuffered
                                                      defer:NO];
  // Closing must not free the window: the runtime holds it until it has told
  // the core.
  [made.window setReleasedWhenClosed:NO];
  made.window->focusable = switches.focusable ? YES : NO;
  applyWindowSwitches(made.window, switches);
  setTitle(made.window, title);
  setContentMinSize(made.window, geometry.minSize);
  setContentMaxSize(made.window, geometry.maxSize);
  if (const auto* at = std::get_if<PlacedAt>(&geometry.placement)) {
    [made.window setFrameTopLeftPoint:NSMakePoint(at->outer.x, primaryTop() - at->outer.y)];
  } else {
    // Centred when asked, and when the system is to place it: on macOS
    // nothing but the application places a new window.
    [made.window center];
  }
  made.delegate = [[WebshellWindowDelegate alloc] init];
  made.delegate->onClosed = std::move(onClosed);
  [made.window setDelegate:made.delegate];
  return made;
}

void applyWindowSwitches(NSWindow* window, const WindowSwitches& switches) {
  [[window standardWindowButton:NSWindowZoomButton] setEnabled:switches.maximizable ? YES : NO];
  [window setHasShadow:switches.shadow ? YES : NO];
  if (switches.alwaysOnTop) {
    [window setLevel:NSFloatingWindowLevel];
  } else if (switches.alwaysOnBottom) {
    [window setLevel:NSNormalWindowLevel - 1];
  }
  NSWindowCollectionBehavior behaviour = [window collectionBehavior];
  if (switches.visibleOnAllWorkspaces) behaviour |= NSWindowCollectionBehaviorCanJoinAllSpaces;
  if (switches.resizable && switches.maximizable) behaviour |= NSWindowCollectionBehaviorFullScreenPrimary;
  [window setCollectionBehavior:behaviour];
  if (switches.contentProtected) [window setSharingType:NSWindowSharingNone];
  if (switches.hiddenTitle) [window setTitleVisibility:NSWindowTitleHidden];
  if (switches.transparent) {
    [window setOpaque:NO];
    [window setBackgroundColor:[NSColor clearColor]];
  }
}

void showWindow(NSWindow* window, const WindowSwitches& switches) {
  if (switches.maximized && ![window isZoomed]) [window zoom:nil];
  if (!switches.visible) return;
  if (switches.focus) {
    [window makeKeyAndOrderFront:nil];
  } else {
    [window orderFront:nil];
  }
  if (switches.fullscreen) [window toggleFullScreen:nil];
}

WKWebViewConfiguration* makeConfiguration(const WebviewSettings& settings, std::span<const std::string> initScripts,
                                          const WebviewParts& parts) {
  WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
  WKUserContentController* content = [[WKUserContentController alloc] init];
  WKContentWorld* page = [WKContentWorld pageWorld];
  for (const std::string& source : initScripts) {
    WKUserScript* script = [[WKUserScript alloc] initWithSource:toNSString(source)
                                                  injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                               forMainFrameOnly:YES
                                                 inContentWorld:page];
    [content addUserScript:script];
  }
  if (parts.bridgeHandler) {
    [content addScriptMessageHandlerWithReply:parts.bridgeHandler
                                 contentWorld:page
                                         name:toNSString(kBridgeHandlerName)];
  }
  [configuration setUserContentController:content];
  if (parts.schemeHandler) [configuration setURLSchemeHandler:parts.schemeHandler forURLScheme:parts.schemeName];
  // On macOS 11 to 13 an application has one persistent store, kept in its
  // own container; a store of its own per identifier would need macOS 14,
  // and would leave behind what the default store holds after an upgrade.
  [configuration setWebsiteDataStore:[WKWebsiteDataStore defaultDataStore]];
  [[configuration defaultWebpagePreferences] setAllowsContentJavaScript:settings.javascriptEnabled ? YES : NO];
  return configuration;
}

WKWebView* makeWebview(NSRect frame, WKWebViewConfiguration* configuration, const WebviewSettings& settings,
                       WebshellNavigationDelegate* navigationDelegate) {
  WKWebView* webview = [[WKWebView alloc] initWithFrame:frame configuration:configuration];
  [webview setNavigationDelegate:navigationDelegate];
  if (settings.userAgent) [webview setCustomUserAgent:toNSString(*settings.userAgent)];
  if (settings.developerExtras) {
    // Not declared before the 13.3 SDK: sent by selector, so that any SDK
    // from 11 on builds this.
    if (@available(macOS 13.3, *)) sendIfAnswered(webview, @selector(setInspectable:), YES);
  }
  [webview setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
  return webview;
}

std::string pageAddressOf(WKWebView* webview) { return toStdString([[webview URL] absoluteString]); }

Result<void> CocoaRuntime::createWindow(const NativeWindowParams& params) {
  @autoreleasepool {
    NSURL* start = [NSURL URLWithString:toNSString(params.startUrl)];
    if (!start) return Error{"the window " + params.label + " cannot load \"" + params.startUrl + "\": not an address"};

    const std::string label = params.label;
    auto native = std::make_unique<NativeWindow>();
    native->icon = params.icon;
    native->window = makeWindow(params.title, params.geometry, params.switches, [this, label] { windowClosed(label); });

    native->bridgeHandler = [[WebshellBridgeHandler alloc]
        initWithEndpoint:BridgeEndpoint{
                             .label = label,
                             .pageAddress = [this, label]() -> std::optional<std::string> {
                               NativeWindow* w = windows_.find(label);
                               if (!w) return std::nullopt;
                               return pageAddressOf(w->webview);
                             },
                             .deliver = options_.callbacks.onBridgeMessage,
                         }];
    native->navigationDelegate = [[WebshellNavigationDelegate alloc]
        initWithEvents:NavigationEvents{
                           // WebKit's delegate gives no reason on macOS.
                           .onContentProcessTerminated =
                               [this, label] {
                                 if (options_.callbacks.onWebProcessTerminated) {
                                   options_.callbacks.onWebProcessTerminated(label, WebProcessEnd::Unknown);
                                 }
                               },
                           .onPageCommitted =
                               [this, label] {
                                 if (options_.callbacks.onPageCommitted) options_.callbacks.onPageCommitted(label);
                               },
                       }];
    WKWebViewConfiguration* configuration = makeConfiguration(params.webview, params.initScripts,
                                                              WebviewParts{
                                                                  .schemeHandler = schemeHandler_,
                                                                  .schemeName = toNSString(options_.schemeName),
                                                                  .bridgeHandler = native->bridgeHandler,
                                                              });
    native->content = [configuration userContentController];
    NSWindow* window = native->window.window;
    native->webview =
        makeWebview([[window contentView] bounds], configuration, params.webview, native->navigationDelegate);
    [window setContentView:native->webview];
    // Editing actions go to the first responder: the page, from the start
    // (AppKit leaves the window itself there otherwise).
    [window makeFirstResponder:native->webview];
    [native->webview loadRequest:[NSURLRequest requestWithURL:start]];

    windows_.add(label, std::move(native));
    showWindow(window, params.switches);
    return success();
  }
}

void CocoaRuntime::windowClosed(const std::string& label) {
  std::shared_ptr<NativeWindow> closed = windows_.take(label);
  if (!closed) return;
  // Nothing of the window reaches the core any more.
  [closed->webview setNavigationDelegate:nil];
  [closed->content removeScriptMessageHandlerForName:toNSString(kBridgeHandlerName)
                                        contentWorld:[WKContentWorld pageWorld]];
  [closed->window.window setDelegate:nil];
  // AppKit is still inside the window's close: its objects are let go of
  // from the loop, afterwards.
  Application::post([closed] {});
  if (options_.callbacks.onWindowDestroyed) options_.callbacks.onWindowDestroyed(label);
}

}  // namespace webshell::cocoa
