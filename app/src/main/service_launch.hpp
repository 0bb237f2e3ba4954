#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "webshell/app.hpp"

namespace ferroglen {

// One local service: a program found on PATH, its arguments in order, and the
// directory it starts in (none: the application's own).
struct ServiceLaunch {
  std::string_view program;
  std::vector<std::string_view> arguments;
  std::optional<std::string_view> workingDirectory;
};

const ServiceLaunch& apiServerLaunch();
const ServiceLaunch& uiDevServerLaunch();

// Runs on a launcher thread of its own: starts the service and forgets it.
void runServiceLaunch(const ServiceLaunch& launch, webshell::AppHandle app);

}  // namespace ferroglen
