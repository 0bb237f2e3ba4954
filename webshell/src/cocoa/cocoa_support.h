#pragma once

// What every file of the AppKit backend needs: AppKit itself (with the
// GNUstep fills where the backend is checked against GNUstep), text
// conversions, and the guard around every entry from AppKit into C++.
//
// The sources are ARC code. The GNUstep run build has no ARC: what they
// allocate there is never freed, which is harmless for what they allocate
// (menus, windows and their delegates live as long as the process) and for a
// test run. So: no retain or release, objects that C++ holds are made with
// alloc/init (never borrowed from a convenience constructor), __bridge casts.

#import <AppKit/AppKit.h>

#ifdef GNUSTEP
#include "cocoa/gnustep_compat.h"
#endif

#include <string>
#include <string_view>
#include <type_traits>

#include "cocoa/guard.hpp"

namespace webshell::cocoa {

// Text from the core as an NSString. Text that is not UTF-8 becomes empty
// rather than nil, which AppKit would not accept.
inline NSString* toNSString(std::string_view text) {
  NSString* s = [NSString stringWithUTF8String:std::string(text).c_str()];
  return s ? s : @"";
}

inline std::string toStdString(NSString* text) {
  const char* utf8 = text ? [text UTF8String] : nullptr;
  return utf8 ? std::string(utf8) : std::string();
}

// Runs C++ work for AppKit (a delegate method, an action, a block, posted
// work) through the core's one guard: nothing it throws unwinds into
// AppKit's frames; it is reported and the process ends with the start-up
// failure status. Each call drains its own autorelease pool.
template <class Work>
void guarded(const char* where, Work&& work) noexcept {
  @autoreleasepool {
    runGuarded(
        where, [](void* w) { (*static_cast<std::remove_reference_t<Work>*>(w))(); }, static_cast<void*>(&work));
  }
}

}  // namespace webshell::cocoa
