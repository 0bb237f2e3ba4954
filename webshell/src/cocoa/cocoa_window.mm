#include "cocoa/cocoa_window.h"

#include <cfloat>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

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
namespace {

CGFloat bound(double length) { return std::isinf(length) ? FLT_MAX : length; }

// The top edge of the primary screen (the one with the menu bar, where
// AppKit's origin is), from which the core's coordinates count down.
CGFloat primaryTop() {
  NSArray* screens = [NSScreen screens];
  return [screens count] > 0 ? NSMaxY([[screens objectAtIndex:0] frame]) : 0;
}

LogicalPosition topLeftOf(NSRect rect) { return {rect.origin.x, primaryTop() - NSMaxY(rect)}; }

LogicalRect logicalRect(NSRect rect) { return {topLeftOf(rect), {rect.size.width, rect.size.height}}; }

bool isFullScreen(NSWindow* window) { return ([window styleMask] & NSWindowStyleMaskFullScreen) != 0; }

}  // namespace

NSWindowStyleMask styleMaskFor(const WindowSwitches& switches) {
  NSWindowStyleMask mask = switches.decorations ? NSWindowStyleMaskTitled : NSWindowStyleMaskBorderless;
  if (switches.closable) mask |= NSWindowStyleMaskClosable;
  if (switches.minimizable) mask |= NSWindowStyleMaskMiniaturizable;
  if (switches.resizable) mask |= NSWindowStyleMaskResizable;
  return mask;
}

Window makeWindow(std::string_view title, const WindowGeometry& geometry, const WindowSwitches& switches,
                  std::function<void()> onClosed) {
  NSRect content = NSMakeRect(0, 0, geometry.size.width, geometry.size.height);
  Window made;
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

WindowState windowStateOf(NSWindow* window) {
  WindowState state;
  state.title = toStdString([window title]);
  const NSRect frame = [window frame];
  const NSRect content = [window contentRectForFrameRect:frame];
  state.innerSize = {content.size.width, content.size.height};
  state.innerPosition = topLeftOf(content);
  state.outerSize = {frame.size.width, frame.size.height};
  state.outerPosition = topLeftOf(frame);
  state.scaleFactor = [window backingScaleFactor];
  state.maximized = [window isZoomed] == YES;
  state.minimized = [window isMiniaturized] == YES;
  state.fullscreen = isFullScreen(window);
  state.focused = [window isKeyWindow] == YES;
  // AppKit counts a minimized window as not visible; the core as shown.
  state.visible = [window isVisible] || state.minimized;
  state.resizable = ([window styleMask] & NSWindowStyleMaskResizable) != 0;
  NSScreen* screen = [window screen];
  if (!screen && [[NSScreen screens] count] > 0) screen = [[NSScreen screens] objectAtIndex:0];
  if (screen) state.workArea = logicalRect([screen visibleFrame]);
  if (NSView* view = [window contentView]) {
    // The web view is the content view: its bounds are the content area's.
    // (Counted from the top, whichever way the view counts.)
    const NSRect bounds = [view bounds];
    state.webview = {{0, 0}, {bounds.size.width, bounds.size.height}};
  }
  return state;
}

bool applyWindowChange(WebshellWindow* window, const WindowChange& change) {
  return std::visit(
      [&](const auto& c) -> bool {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, SetTitle>) {
          setTitle(window, c.title);
        } else if constexpr (std::is_same_v<C, SetSize>) {
          setContentSize(window, c.size);
        } else if constexpr (std::is_same_v<C, SetMinSize>) {
          setContentMinSize(window, c.size);
        } else if constexpr (std::is_same_v<C, SetMaxSize>) {
          setContentMaxSize(window, c.size);
        } else if constexpr (std::is_same_v<C, SetPosition>) {
          [window setFrameTopLeftPoint:NSMakePoint(c.outer.x, primaryTop() - c.outer.y)];
        } else if constexpr (std::is_same_v<C, SetResizable>) {
          const NSWindowStyleMask mask = [window styleMask];
          [window setStyleMask:c.resizable ? mask | NSWindowStyleMaskResizable : mask & ~NSWindowStyleMaskResizable];
        } else if constexpr (std::is_same_v<C, SetFullscreen>) {
          if (isFullScreen(window) != c.fullscreen) [window toggleFullScreen:nil];
        } else if constexpr (std::is_same_v<C, SetMaximized>) {
          if (([window isZoomed] == YES) != c.maximized) [window zoom:nil];
        } else if constexpr (std::is_same_v<C, SetMinimized>) {
          if (c.minimized) {
            [window miniaturize:nil];
          } else {
            [window deminiaturize:nil];
          }
        } else if constexpr (std::is_same_v<C, SetVisible>) {
          if (c.visible) {
            [window orderFront:nil];
          } else {
            [window orderOut:nil];
          }
        } else if constexpr (std::is_same_v<C, FocusWindow>) {
          activateApplication();
          [window makeKeyAndOrderFront:nil];
        } else if constexpr (std::is_same_v<C, StartDragging>) {
          // A press that has ended already made a click, not a drag.
          if (NSEvent* press = window->press.get()) {
            window->press = nil;
            [window performWindowDragWithEvent:press];
          }
        } else if constexpr (std::is_same_v<C, FocusWebview>) {
          [window makeFirstResponder:[window contentView]];
        } else if constexpr (std::is_same_v<C, SetWebviewZoom>) {
          return false;
        } else if constexpr (std::is_same_v<C, CloseWindow>) {
          [window close];
        }
        return true;
      },
      change);
}

void setTitle(NSWindow* window, std::string_view title) { [window setTitle:toNSString(title)]; }

void setContentSize(NSWindow* window, LogicalSize size) { [window setContentSize:NSMakeSize(size.width, size.height)]; }

void setContentMinSize(NSWindow* window, std::optional<LogicalSize> size) {
  [window setContentMinSize:size ? NSMakeSize(size->width, size->height) : NSMakeSize(0, 0)];
}

void setContentMaxSize(NSWindow* window, std::optional<LogicalSize> size) {
  [window setContentMaxSize:size ? NSMakeSize(bound(size->width), bound(size->height)) : NSMakeSize(FLT_MAX, FLT_MAX)];
}

}  // namespace webshell::cocoa
