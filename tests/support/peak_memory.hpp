#pragma once

// The process's own peak resident size, without /proc, for tests that judge
// what memory is held.

#include <sys/resource.h>

#include <cstddef>

namespace webshell::testing {

// AddressSanitizer holds freed memory in quarantine (256 MiB), so under it
// the peak says nothing about what is held.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kQuarantined = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kQuarantined = true;
#else
inline constexpr bool kQuarantined = false;
#endif
#else
inline constexpr bool kQuarantined = false;
#endif

inline std::size_t peakResidentBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
#ifdef __APPLE__
  return static_cast<std::size_t>(usage.ru_maxrss);
#else
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
#endif
}

}  // namespace webshell::testing
