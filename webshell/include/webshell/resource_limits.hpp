#pragma once

// The resource limits below which the web engine cannot start. Under them it
// aborts deep in its own initialisation with nothing said; checked first, the
// program can say which limit it is and end with the start-up failure status.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "webshell/result.hpp"

namespace webshell {

// The least one limit (RLIMIT_*) must allow, in the limit's own unit. A limit
// that the engine's threads use more of the more processors it has is
// measured twice: minimum on one processor and manyMinimum on manyProcessors;
// on any other count the floor follows the line through the two, rounded up.
// A value is shown divided by shownPer, with shownUnit after it, as the
// shell's ulimit shows it.
struct ResourceFloor {
  int resource;
  std::string_view name;  // e.g. "open files (RLIMIT_NOFILE, ulimit -n)"
  std::uint64_t minimum;
  std::uint64_t manyMinimum = 0;
  unsigned manyProcessors = 0;  // 0: the floor is the same on any count
  std::uint64_t shownPer = 1;
  std::string_view shownUnit;
};

// A limit's soft value; nullopt when there is no limit.
using LimitReader = std::function<std::optional<std::uint64_t>(int resource)>;

// The process's own soft limit. RLIMIT_NPROC counts as none for root, whom
// the system does not hold to it.
std::optional<std::uint64_t> softLimit(int resource);

// The processors this process may run on (its affinity on Linux); at least 1.
unsigned usableProcessors();

// Fails naming the first limit found below its floor on this many
// processors, and its value.
Result<void> checkResourceFloors(std::span<const ResourceFloor> floors, const LimitReader& read = softLimit,
                                 unsigned processors = usableProcessors());

}  // namespace webshell
