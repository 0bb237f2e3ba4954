// The run build's stand-ins for what GNUstep lacks (see gnustep_compat.h).

#include "gnustep_compat.h"

#import <Foundation/NSThread.h>

#include <map>

namespace {

NSApplicationActivationPolicy activationPolicy = NSApplicationActivationPolicyProhibited;
// Strong under ARC; the run build has none, and the menu bar keeps its
// submenus alive anyway.
NSMenu* helpMenu = nil;

}  // namespace

@implementation NSApplication (WebshellGNUstepCompat)

- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)policy {
  activationPolicy = policy;
  return YES;
}

- (NSApplicationActivationPolicy)activationPolicy {
  return activationPolicy;
}

- (void)setHelpMenu:(NSMenu*)menu {
  helpMenu = menu;
}

- (NSMenu*)helpMenu {
  return helpMenu;
}

@end

namespace {

// What the run build records of the window settings it has no notion of.
struct WindowCompatState {
  NSWindowTitleVisibility titleVisibility = NSWindowTitleVisible;
  NSWindowSharingType sharingType = NSWindowSharingReadOnly;
  NSUInteger fullScreenToggles = 0;
  NSUInteger drags = 0;
};

WindowCompatState& compatStateOf(NSWindow* window) {
  static std::map<const void*, WindowCompatState> states;
  return states[(__bridge const void*)window];
}

}  // namespace

namespace {
BOOL automaticWindowTabbing = YES;
}  // namespace

@implementation NSWindow (WebshellGNUstepCompat)

+ (void)setAllowsAutomaticWindowTabbing:(BOOL)allows {
  automaticWindowTabbing = allows;
}

+ (BOOL)allowsAutomaticWindowTabbing {
  return automaticWindowTabbing;
}

- (void)setStyleMask:(NSWindowStyleMask)mask {
  _styleMask = mask;
}

- (void)setTitleVisibility:(NSWindowTitleVisibility)visibility {
  compatStateOf(self).titleVisibility = visibility;
}

- (NSWindowTitleVisibility)titleVisibility {
  return compatStateOf(self).titleVisibility;
}

- (void)setSharingType:(NSWindowSharingType)type {
  compatStateOf(self).sharingType = type;
}

- (NSWindowSharingType)sharingType {
  return compatStateOf(self).sharingType;
}

- (void)toggleFullScreen:(id)sender {
  (void)sender;
  ++compatStateOf(self).fullScreenToggles;
  [self setStyleMask:[self styleMask] ^ NSWindowStyleMaskFullScreen];
}

- (NSUInteger)webshellFullScreenToggles {
  return compatStateOf(self).fullScreenToggles;
}

- (void)performWindowDragWithEvent:(NSEvent*)event {
  (void)event;
  ++compatStateOf(self).drags;
}

- (NSUInteger)webshellWindowDrags {
  return compatStateOf(self).drags;
}

@end

// One piece of work on its way to the main thread.
@interface WebshellMainQueueItem : NSObject {
 @public
  void* context;
  dispatch_function_t work;
}
- (void)run;
@end

@implementation WebshellMainQueueItem

- (void)run {
  work(context);
}

@end

struct WebshellMainQueue {};

extern "C" dispatch_queue_t dispatch_get_main_queue(void) {
  static WebshellMainQueue mainQueue;
  return &mainQueue;
}

extern "C" void dispatch_async_f(dispatch_queue_t /*queue*/, void* context, dispatch_function_t work) {
  // A thread that GNUstep did not start must be made known to it before it
  // sends a message, and is forgotten again afterwards.
  BOOL registered = GSRegisterCurrentThread();
  @autoreleasepool {
    WebshellMainQueueItem* item = [WebshellMainQueueItem new];
    item->context = context;
    item->work = work;
    // The main queue also runs while a menu is tracked or a modal panel is up.
    NSArray* modes =
        [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode, nil];
    [item performSelectorOnMainThread:@selector(run) withObject:nil waitUntilDone:NO modes:modes];
#if !__has_feature(objc_arc)
    [item release];  // the perform holds the item until it has run
#endif
  }
  if (registered) GSUnregisterCurrentThread();
}
