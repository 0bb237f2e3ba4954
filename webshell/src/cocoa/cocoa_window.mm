#include "cocoa/cocoa_window.h"

#include <cfloat>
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

NSWindowStyleMask styleMaskFor(const WindowLook& look) {
  NSWindowStyleMask mask = look.decorations ? NSWindowStyleMaskTitled : NSWindowStyleMaskBorderless;
  if (look.closable) mask |= NSWindowStyleMaskClosable;
  if (look.minimizable) mask |= NSWindowStyleMaskMiniaturizable;
  if (look.resizable) mask |= NSWindowStyleMaskResizable;
  return mask;
}

Window makeWindow(const WindowLook& look, std::function<void()> onClosed) {
  NSRect content = NSMakeRect(0, 0, look.contentSize.width, look.contentSize.height);
  Window made;
  made.window = [[NSWindow alloc] initWithContentRect:content
                                            styleMask:styleMaskFor(look)
                                              backing:NSBackingStoreBuffered
                                                defer:NO];
  // What closes the window must not free it: the runtime holds it until it
  // has told the core.
  [made.window setReleasedWhenClosed:NO];
  setTitle(made.window, look.title);
  setContentMinSize(made.window, look.minSize);
  setContentMaxSize(made.window, look.maxSize);
  if (look.position) {
    // AppKit counts from the bottom of the main screen, the core from its top.
    NSScreen* screen = [NSScreen mainScreen];
    CGFloat top = screen ? NSMaxY([screen frame]) : look.contentSize.height;
    [made.window setFrameTopLeftPoint:NSMakePoint(look.position->x, top - look.position->y)];
  } else {
    // Nothing places a new window on macOS but the application.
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
  [window setContentMaxSize:size ? NSMakeSize(size->width, size->height) : NSMakeSize(FLT_MAX, FLT_MAX)];
}

}  // namespace webshell::cocoa
