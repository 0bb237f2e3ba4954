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

static const NSBitmapFormat NSBitmapFormatAlphaNonpremultiplied WEBSHELL_MACOS(10.12) =
    NSAlphaNonpremultipliedBitmapFormat;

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
