#pragma once

// The catching half of cocoa::guarded() (cocoa_support.h), plain C++: under
// the GCC Objective-C runtime of the GNUstep run build, a catch compiled as
// Objective-C++ never sees a C++ exception, so the core's guard is
// instantiated in a C++ file and the Objective-C++ side calls it through a
// function pointer.

namespace webshell::cocoa {

void runGuarded(const char* where, void (*call)(void* work), void* work) noexcept;

}  // namespace webshell::cocoa
