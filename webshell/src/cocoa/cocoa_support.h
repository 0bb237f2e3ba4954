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

// Checked against GNUstep, the fills for what it lacks next to the SDK come
// from the check builds' include path; a Mac build never reads this.
#ifdef GNUSTEP
#include <gnustep_compat.h>
#endif

#include <Block.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cocoa/cocoa_guard.hpp"

namespace webshell::cocoa {

// Text from the core as an NSString, NUL characters included. Text that is
// not UTF-8 becomes empty rather than nil, which AppKit would not accept.
inline NSString* toNSString(std::string_view text) {
  NSString* s = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
  return s ? s : @"";
}

// Text of AppKit's or WebKit's as UTF-8, NUL characters included. A lone
// surrogate (a page's string can hold one) has no UTF-8 form and becomes
// U+FFFD, as the web engine itself converts it.
std::string toStdString(NSString* text);

// Sends a message without arguments, or with one BOOL, when the object
// answers it: for methods newer than the oldest SDK the backend builds
// against (11), which an older SDK does not declare and ARC would then
// refuse. False, without a call, when the object does not answer.
bool sendIfAnswered(id object, SEL selector);
bool sendIfAnswered(id object, SEL selector, BOOL argument);

// Brings the application to the front over the active one (the terminal
// it was started from, say), on every macOS from 11 on.
void activateApplication();

// A block that WebKit handed over, kept past the call that gave it and
// called at most once. The holder releases it, called or not; under ARC the
// member does, in the run build (no ARC) the holder copies it to the heap and
// releases it itself, so that both builds let go of it at the same moment.
template <class Block>
class HeldBlock {
 public:
  explicit HeldBlock(Block block) noexcept
#if __has_feature(objc_arc)
      : block_(block){}
#else
      : block_(block) {
    if (block_) block_ = Block_copy(block_);
  }
  ~HeldBlock() {
    if (block_) Block_release(block_);
  }
#endif
        HeldBlock(const HeldBlock&) = delete;
  HeldBlock& operator=(const HeldBlock&) = delete;

  // Hands the block to use() and lets go of it afterwards; false, without a
  // call, when it was used before.
  template <class Use>
  bool useOnce(Use&& use) {
    Block block = block_;
    block_ = nil;
    if (!block) return false;
    std::forward<Use>(use)(block);
#if !__has_feature(objc_arc)
    Block_release(block);
#endif
    return true;
  }

 private:
  Block block_;
};

// An object that C++ keeps past the autorelease pool it came from: a strong
// reference under ARC; the run build (no ARC) retains and releases it here.
template <class T>
class Retained {
 public:
  Retained() = default;
  Retained(T object) noexcept : object_(object) {  // NOLINT(google-explicit-constructor)
    retain();
  }
  Retained(const Retained& other) noexcept : object_(other.object_) { retain(); }
  Retained& operator=(const Retained& other) noexcept {
    if (this != &other) {
      Retained copy(other);
      std::swap(object_, copy.object_);
    }
    return *this;
  }
  ~Retained() { release(); }

  [[nodiscard]] T get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nil; }

 private:
  void retain() noexcept {
#if !__has_feature(objc_arc)
    [object_ retain];
#endif
  }
  void release() noexcept {
#if !__has_feature(objc_arc)
    [object_ release];
#endif
  }
  T object_ = nil;
};

// Runs C++ work for AppKit (a delegate method, an action, a block, posted
// work) through the core's one guard: nothing it throws unwinds into
// AppKit's frames; it is reported and the process ends with the start-up
// failure status. Each call drains its own autorelease pool.
template <class Work>
void guarded(const char* where, Work&& work) noexcept {
  @autoreleasepool {
    auto run = [](void* w) { (*static_cast<std::remove_reference_t<Work>*>(w))(); };
    runGuarded(where, run, static_cast<void*>(&work));
  }
}

}  // namespace webshell::cocoa
