#pragma once

// The one way in from a toolkit. Every place where a toolkit, the system or a
// thread start calls into our C++ (signal and event handlers, idle and timeout
// callbacks, the scheme handler, destroy handlers, posted work, thread entry
// functions, Objective-C methods and blocks) runs its body through guarded(),
// so no exception ever unwinds into C or Objective-C frames. An exception
// that gets this far means the state it left is unknown: it is reported and
// the process ends with the start-up failure status.

#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

namespace webshell {

// Writes "webshell: <where>: <what>" to standard error and ends the process
// with status 101. Safe to call from any thread.
[[noreturn]] void unguardedException(std::string_view where, std::string_view what) noexcept;

// Runs body and returns what it returns. Never throws.
template <class Body>
auto guarded(std::string_view where, Body&& body) noexcept -> std::invoke_result_t<Body> {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    unguardedException(where, e.what());
  } catch (...) {
    unguardedException(where, "an exception of unknown type");
  }
}

}  // namespace webshell
