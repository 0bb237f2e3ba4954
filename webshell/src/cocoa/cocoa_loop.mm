#include "cocoa/cocoa_loop.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "cocoa/cocoa_runtime.h"

using webshell::cocoa::activateApplication;
using webshell::cocoa::ApplicationEvents;
using webshell::cocoa::guarded;

@interface WebshellAppDelegate : NSObject <NSApplicationDelegate> {
 @public
  ApplicationEvents events;
  int status;
  bool stopped;
}
@end

@implementation WebshellAppDelegate

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  guarded("the application's launch", [&] {
    // Started from a terminal rather than from the bundle, the application
    // would otherwise open behind the terminal.
    activateApplication();
    if (events.onLaunched) events.onLaunched();
  });
}

// Quit: the core handles the exit request (its facilities are told, and it
// stops the loop with its status). AppKit then ends the process itself;
// applicationWillTerminate: does that first, the way the core ends it.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  guarded("the application's exit request", [&] {
    if (events.onExitRequested) events.onExitRequested();
  });
  return NSTerminateNow;
}

- (void)applicationWillTerminate:(NSNotification*)notification {
  (void)notification;
  // AppKit calls exit() after this, which would run static destructors under
  // threads that may still be running; end without them, as the core does.
  std::fflush(nullptr);
  std::_Exit(stopped ? status : 0);
}

// Restorable state is coded securely (macOS 12 asks, and from 14 on logs a
// warning at every launch when the delegate does not answer). The
// application keeps no state of its own to restore.
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app {
  (void)app;
  return YES;
}

// The core counts the windows and asks to exit when the last one has gone.
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  (void)sender;
  return NO;
}

@end

namespace webshell::cocoa {
namespace {

void runPosted(void* context) noexcept {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(context));
  guarded("work posted to the main thread", *work);
}

}  // namespace

Application::Application(ApplicationEvents events) {
  NSApplication* app = [NSApplication sharedApplication];
  [app setActivationPolicy:NSApplicationActivationPolicyRegular];
  // One window has no use for tabs; before the first window, or AppKit adds
  // its tab items to the View and Window menus.
  [NSWindow setAllowsAutomaticWindowTabbing:NO];
  delegate_ = [[WebshellAppDelegate alloc] init];
  delegate_->events = std::move(events);
  delegate_->status = 0;
  delegate_->stopped = false;
  [app setDelegate:delegate_];
}

Application::~Application() { [[NSApplication sharedApplication] setDelegate:nil]; }

int Application::run() {
  if (!delegate_->stopped) [[NSApplication sharedApplication] run];
  return delegate_->status;
}

void Application::stop(int status) {
  delegate_->status = status;
  delegate_->stopped = true;
  NSApplication* app = [NSApplication sharedApplication];
  [app stop:nil];
  // stop: takes effect after the event being handled; outside of an event
  // (in posted work, say) the loop needs one more to notice.
  NSEvent* wake = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                     location:NSMakePoint(0, 0)
                                modifierFlags:0
                                    timestamp:0
                                 windowNumber:0
                                      context:nil
                                      subtype:0
                                        data1:0
                                        data2:0];
  [app postEvent:wake atStart:NO];
}

void Application::post(std::function<void()> work) {
  dispatch_async_f(dispatch_get_main_queue(), new std::function<void()>(std::move(work)), runPosted);
}

bool CocoaRuntime::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void CocoaRuntime::post(std::function<void()> work) { Application::post(std::move(work)); }

// As around NSApplicationMain: for what the launch makes before the loop's
// own pools.
int CocoaRuntime::run() {
  @autoreleasepool {
    return application_->run();
  }
}

void CocoaRuntime::quit(int status) {
  @autoreleasepool {
    application_->stop(status);
  }
}

}  // namespace webshell::cocoa
