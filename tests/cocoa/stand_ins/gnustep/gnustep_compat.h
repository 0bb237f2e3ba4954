#pragma once

// What the GNUstep headers lack next to the macOS SDK, for the builds that
// compile the AppKit backend against GNUstep: the run build under Xvfb, the
// ARC check and the arm64 macOS objects. Apple builds never include it.
// Each name carries the macOS version that introduced it, so the arm64 build
// catches a use newer than the deployment target.

#ifndef GNUSTEP
#error "gnustep_compat.h is for builds against GNUstep only"
#endif

#import <AppKit/AppKit.h>

#define WEBSHELL_MACOS(version) __attribute__((availability(macos, introduced = version)))

// Modifier flags under their current names; GNUstep has the same bits under
// the legacy names.
static const NSEventModifierFlags NSEventModifierFlagShift WEBSHELL_MACOS(10.12) = NSShiftKeyMask;
static const NSEventModifierFlags NSEventModifierFlagControl WEBSHELL_MACOS(10.12) = NSControlKeyMask;
static const NSEventModifierFlags NSEventModifierFlagOption WEBSHELL_MACOS(10.12) = NSAlternateKeyMask;
static const NSEventModifierFlags NSEventModifierFlagCommand WEBSHELL_MACOS(10.12) = NSCommandKeyMask;

static const NSEventType NSEventTypeApplicationDefined WEBSHELL_MACOS(10.12) = NSApplicationDefined;
static const NSEventType NSEventTypeLeftMouseDown WEBSHELL_MACOS(10.12) = NSLeftMouseDown;
static const NSEventType NSEventTypeLeftMouseUp WEBSHELL_MACOS(10.12) = NSLeftMouseUp;

static const NSBitmapFormat NSBitmapFormatAlphaNonpremultiplied WEBSHELL_MACOS(10.12) =
    NSAlphaNonpremultipliedBitmapFormat;

// JSON fragments under the option's current name.
static const NSJSONReadingOptions NSJSONReadingFragmentsAllowed WEBSHELL_MACOS(10.15) = NSJSONReadingAllowFragments;

// Window settings GNUstep has no notion of. The run build records them, so
// that a test can read back what the backend set.
typedef NS_ENUM(NSInteger, NSWindowTitleVisibility) {
  NSWindowTitleVisible = 0,
  NSWindowTitleHidden = 1,
} WEBSHELL_MACOS(10.10);
typedef NS_ENUM(NSUInteger, NSWindowSharingType) {
  NSWindowSharingNone = 0,
  NSWindowSharingReadOnly = 1,
  NSWindowSharingReadWrite = 2,
} WEBSHELL_MACOS(10.5);

@interface NSWindow (WebshellGNUstepCompat)
// GNUstep has no window tabs: this records the switch, on by default as on
// macOS.
+ (void)setAllowsAutomaticWindowTabbing:(BOOL)allows WEBSHELL_MACOS(10.12);
+ (BOOL)allowsAutomaticWindowTabbing WEBSHELL_MACOS(10.12);
// Records the mask only: GNUstep keeps the frame it made the window with.
- (void)setStyleMask:(NSWindowStyleMask)mask WEBSHELL_MACOS(10.6);
- (void)setTitleVisibility:(NSWindowTitleVisibility)visibility WEBSHELL_MACOS(10.10);
- (NSWindowTitleVisibility)titleVisibility WEBSHELL_MACOS(10.10);
- (void)setSharingType:(NSWindowSharingType)type WEBSHELL_MACOS(10.5);
- (NSWindowSharingType)sharingType WEBSHELL_MACOS(10.5);
// GNUstep has no full-screen mode: this flips the style mask's full-screen
// bit, as entering and leaving it does on macOS, and counts.
- (void)toggleFullScreen:(id)sender WEBSHELL_MACOS(10.7);
- (NSUInteger)webshellFullScreenToggles;
// Recorded only: GNUstep's windows have no drag to start.
- (void)performWindowDragWithEvent:(NSEvent*)event WEBSHELL_MACOS(10.11);
- (NSUInteger)webshellWindowDrags;
@end

// GNUstep has no activation policy to set and no help menu to register; the
// run build records both so that a test can read them back.
@interface NSApplication (WebshellGNUstepCompat)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)policy WEBSHELL_MACOS(10.6);
- (NSApplicationActivationPolicy)activationPolicy WEBSHELL_MACOS(10.6);
- (void)setHelpMenu:(NSMenu*)menu WEBSHELL_MACOS(10.6);
- (NSMenu*)helpMenu WEBSHELL_MACOS(10.6);
@end

// The About panel's option keys. Their values are the keys the panel took
// before they had names, which GNUstep's panel reads too.
typedef NSString* NSAboutPanelOptionKey;
static NSAboutPanelOptionKey const NSAboutPanelOptionCredits WEBSHELL_MACOS(10.13) = @"Credits";
static NSAboutPanelOptionKey const NSAboutPanelOptionApplicationName WEBSHELL_MACOS(10.13) = @"ApplicationName";
static NSAboutPanelOptionKey const NSAboutPanelOptionApplicationIcon WEBSHELL_MACOS(10.13) = @"ApplicationIcon";
static NSAboutPanelOptionKey const NSAboutPanelOptionVersion WEBSHELL_MACOS(10.13) = @"Version";
static NSAboutPanelOptionKey const NSAboutPanelOptionApplicationVersion WEBSHELL_MACOS(10.13) = @"ApplicationVersion";

// The main dispatch queue, for posting work to the main thread. There is no
// libdispatch here; this stand-in hands the work to the main run loop with
// performSelectorOnMainThread:, in the modes the main queue serves. On macOS
// the real queue is used (and dispatch_get_main_queue is a macro there).
typedef struct WebshellMainQueue* dispatch_queue_t;
typedef void (*dispatch_function_t)(void* context);
extern "C" dispatch_queue_t dispatch_get_main_queue(void);
extern "C" void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
