#include "webshell/resource_limits.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <string>

namespace webshell {

std::optional<std::uint64_t> softLimit(int resource) {
#ifdef RLIMIT_NPROC
  if (resource == RLIMIT_NPROC && getuid() == 0) return std::nullopt;
#endif
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

Result<void> checkResourceFloors(std::span<const ResourceFloor> floors, const LimitReader& read) {
  for (const ResourceFloor& floor : floors) {
    const auto value = read(floor.resource);
    if (!value || *value >= floor.minimum) continue;
    const std::uint64_t per = floor.shownPer == 0 ? 1 : floor.shownPer;
    std::string message = "the limit on ";
    message += floor.name;
    message += " is ";
    message += std::to_string(*value / per);
    message += floor.shownUnit;
    message += ", below the ";
    message += std::to_string(floor.minimum / per);
    message += floor.shownUnit;
    message += " that the web engine needs to start";
    return Error{std::move(message)};
  }
  return success();
}

}  // namespace webshell
