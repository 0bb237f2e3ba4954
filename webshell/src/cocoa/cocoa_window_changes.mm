// Window changes: the window's state as AppKit reports it, one change of
// the core's applied, and printing the page.

#include "cocoa/cocoa_window_changes.h"

#include <cfloat>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "cocoa/cocoa_runtime.h"

namespace webshell::cocoa {
namespace {

CGFloat bound(double length) { return std::isinf(length) ? FLT_MAX : length; }

LogicalPosition topLeftOf(NSRect rect) { return {rect.origin.x, primaryTop() - NSMaxY(rect)}; }

LogicalRect logicalRect(NSRect rect) { return {topLeftOf(rect), {rect.size.width, rect.size.height}}; }

bool isFullScreen(NSWindow* window) { return ([window styleMask] & NSWindowStyleMaskFullScreen) != 0; }

}  // namespace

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

WebshellPrintDelegate* startPrinting(WKWebView* webview, NSWindow* window, std::function<void()> onDone) {
  NSPrintOperation* operation = [webview printOperationWithPrintInfo:[NSPrintInfo sharedPrintInfo]];
  if (!operation) return nil;
  // WebKit's operation prints the view at the size it is given.
  [[operation view] setFrame:[webview bounds]];
  [operation setShowsPrintPanel:YES];
  [operation setShowsProgressPanel:YES];
  WebshellPrintDelegate* delegate = [[WebshellPrintDelegate alloc] initWithDone:std::move(onDone)];
  [operation runOperationModalForWindow:window
                               delegate:delegate
                         didRunSelector:@selector(printOperationDidRun:success:contextInfo:)
                            contextInfo:nullptr];
  return delegate;
}

Result<WindowState> CocoaRuntime::windowState(std::string_view label) {
  @autoreleasepool {
    auto w = windows_.live(label);
    if (!w) return w.error();
    return windowStateOf((*w)->window.window);
  }
}

Result<void> CocoaRuntime::changeWindow(std::string_view label, const WindowChange& change) {
  @autoreleasepool {
    auto w = windows_.live(label);
    if (!w) return w.error();
    // Held here through a close, which forgets the record.
    WebshellWindow* window = (*w)->window.window;
    if (const auto* zoom = std::get_if<SetWebviewZoom>(&change)) {
      [(*w)->webview setPageZoom:zoom->factor];
    } else {
      applyWindowChange(window, change);
    }
    return success();
  }
}

Result<void> CocoaRuntime::printWebview(std::string_view label, std::function<void()> closed) {
  auto w = windows_.live(label);
  if (!w) return w.error();
  // From the loop, once the page has had its answer.
  Application::post(
      [this, name = std::string(label), closed = std::move(closed)]() mutable { startPrint(name, std::move(closed)); });
  return success();
}

void CocoaRuntime::startPrint(const std::string& label, std::function<void()> closed) {
  NativeWindow* w = windows_.find(label);
  if (!w) return;
  w->printDelegate = startPrinting(w->webview, w->window.window, [this, label, closed] {
    // The window may have gone while the panel was open. (The delegate,
    // which is running this, stays until the next print or the window goes.)
    if (windows_.find(label) && closed) closed();
  });
  if (!w->printDelegate && closed) closed();
}

}  // namespace webshell::cocoa

@implementation WebshellPrintDelegate

- (instancetype)initWithDone:(std::function<void()>)onDone {
  self = [super init];
  if (self) onDone_ = std::move(onDone);
  return self;
}

- (void)printOperationDidRun:(NSPrintOperation*)operation success:(BOOL)success contextInfo:(void*)contextInfo {
  (void)operation;
  (void)success;
  (void)contextInfo;
  webshell::cocoa::guarded("the end of printing", [&] {
    if (onDone_) onDone_();
  });
}

@end
