#pragma once

/// @file
/// The resource limits below which the web engine cannot start. Under them it
/// aborts deep in its own initialisation with nothing said; checked first, the
/// program can say which limit it is and end with the start-up failure status.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "webshell/result.hpp"

namespace webshell {

/// The least one limit (RLIMIT_*) must allow, in the limit's own unit. A limit
/// that the engine's threads use more of the more processors it has is
/// measured twice: minimum on one processor and manyMinimum on manyProcessors;
/// on any other count the floor follows the line through the two, rounded up.
/// A value is shown divided by shownPer, with shownUnit after it, as the
/// shell's ulimit shows it.
struct ResourceFloor {
  /// The limit, as getrlimit() names it (RLIMIT_NOFILE, ...).
  int resource;
  std::string_view name;  ///< e.g. "open files (RLIMIT_NOFILE, ulimit -n)"
  /// The floor on one processor, or on any count when manyProcessors is 0.
  std::uint64_t minimum;
  /// The floor on manyProcessors processors.
  std::uint64_t manyMinimum = 0;
  unsigned manyProcessors = 0;  ///< 0: the floor is the same on any count
  /// What one unit of the shown value is, in the limit's own unit.
  std::uint64_t shownPer = 1;
  /// The unit written after a shown value ("MiB"), or nothing.
  std::string_view shownUnit;
};

/// A limit's soft value; nullopt when there is no limit.
using LimitReader = std::function<std::optional<std::uint64_t>(int resource)>;

/// The process's own soft limit. RLIMIT_NPROC counts as none for root, whom
/// the system does not hold to it.
std::optional<std::uint64_t> softLimit(int resource);

/// The processors this process may run on (its affinity on Linux); at least 1.
unsigned usableProcessors();

/// Fails naming the first limit found below its floor on this many
/// processors, and its value.
Result<void> checkResourceFloors(std::span<const ResourceFloor> floors, const LimitReader& read = softLimit,
                                 unsigned processors = usableProcessors());

}  // namespace webshell
