#pragma once

// The shared NSApplication: a regular application with a delegate that turns
// AppKit's application events into calls to the core, its run loop, and work
// posted to the main thread.

#include <functional>

#include "cocoa/cocoa_support.h"

@class WebshellAppDelegate;

namespace webshell::cocoa {

struct ApplicationEvents {
  // The loop's first event (AppKit has finished launching).
  std::function<void()> onLaunched;
  // The user asked the application to end (terminate:, Quit in the menu).
  std::function<void()> onExitRequested;
};

class Application {
 public:
  // Creates the shared NSApplication with the regular activation policy (a
  // menu bar and a Dock icon) and installs the delegate. Main thread, once.
  explicit Application(ApplicationEvents events);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Runs the event loop on the main thread until stop(); returns its status.
  int run();
  // Ends run() with the status. Main thread.
  void stop(int status);
  // Thread-safe: the work runs on the main thread, from the loop, in the
  // order posted.
  static void post(std::function<void()> work);

 private:
  WebshellAppDelegate* delegate_;  // NSApplication holds its delegate weakly
};

}  // namespace webshell::cocoa
