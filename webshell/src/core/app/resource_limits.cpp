#include "webshell/resource_limits.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "platform/posix.hpp"

namespace webshell {

std::optional<std::uint64_t> softLimit(int resource) {
#ifdef RLIMIT_NPROC
  if (resource == RLIMIT_NPROC && getuid() == 0) return std::nullopt;
#endif
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

unsigned usableProcessors() { return platform::usableProcessors(); }

Result<void> checkResourceFloors(std::span<const ResourceFloor> floors, const LimitReader& read, unsigned processors) {
  const std::uint64_t more = processors > 1 ? processors - 1 : 0;
  for (const ResourceFloor& floor : floors) {
    const bool scaled = floor.manyProcessors > 1 && floor.manyMinimum > floor.minimum;
    std::uint64_t minimum = floor.minimum;
    if (scaled) {
      const std::uint64_t span = floor.manyProcessors - 1;
      minimum += ((floor.manyMinimum - floor.minimum) * more + span - 1) / span;
    }
    const auto value = read(floor.resource);
    if (!value || *value >= minimum) continue;
    const std::uint64_t per = floor.shownPer == 0 ? 1 : floor.shownPer;
    std::string message = "the limit on ";
    message += floor.name;
    message += " is ";
    message += std::to_string(*value / per);
    message += floor.shownUnit;
    message += ", below the ";
    message += std::to_string(minimum / per);
    message += floor.shownUnit;
    message += " that the web engine needs to start";
    if (scaled) {
      message += " on ";
      message += std::to_string(processors);
      message += processors == 1 ? " processor" : " processors";
    }
    return Error{std::move(message)};
  }
  return success();
}

}  // namespace webshell
