#pragma once

// What the AppKit run tests share: spinning the run loop until something
// holds, and reading back Foundation strings.

#import <Foundation/Foundation.h>

#include <string>

#include "cocoa/cocoa_support.h"

namespace webshell::cocoa::runloop {

// Runs the loop until done() holds or the time is up.
template <class Done>
bool spinUntil(Done done, double seconds = 10) {
  NSDate* limit = [NSDate dateWithTimeIntervalSinceNow:seconds];
  while (!done()) {
    if ([limit timeIntervalSinceNow] <= 0) return false;
    [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.01]];
  }
  return true;
}

inline std::string text(NSString* s) { return toStdString(s); }

}  // namespace webshell::cocoa::runloop
