#include "cocoa/cocoa_window.h"

#include <cfloat>
#include <cmath>
#include <utility>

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

namespace webshell::cocoa {
namespace {

CGFloat bound(double length) { return std::isinf(length) ? FLT_MAX : length; }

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
  made.window = [[NSWindow alloc] initWithContentRect:content
                                            styleMask:styleMaskFor(switches)
                                              backing:NSBackingStoreBuffered
                                                defer:NO];
  // Closing must not free the window: the runtime holds it until it has told
  // the core.
  [made.window setReleasedWhenClosed:NO];
  setTitle(made.window, title);
  setContentMinSize(made.window, geometry.minSize);
  setContentMaxSize(made.window, geometry.maxSize);
  if (geometry.position && !geometry.center) {
    // AppKit counts from the bottom of the main screen, the core from its top.
    NSScreen* screen = [NSScreen mainScreen];
    CGFloat top = screen ? NSMaxY([screen frame]) : geometry.size.height;
    [made.window setFrameTopLeftPoint:NSMakePoint(geometry.position->x, top - geometry.position->y)];
  } else {
    // Centred when asked, and when no place is given: on macOS nothing but
    // the application places a new window.
    [made.window center];
  }
  made.delegate = [[WebshellWindowDelegate alloc] init];
  made.delegate->onClosed = std::move(onClosed);
  [made.window setDelegate:made.delegate];
  return made;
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
