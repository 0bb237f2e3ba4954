#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "webshell/app.hpp"

namespace ferroglen {

// How a launch hands its arguments to the command. The argument vector is the
// same either way.
enum class AddArguments { AsOneList, OneAtATime };

// One local service: a program found on PATH, its arguments in order, and the
// directory it starts in (none: the application's own).
struct ServiceLaunch {
  std::string_view program;
  std::vector<std::string_view> arguments;
  std::optional<std::string_view> workingDirectory;
  AddArguments addArguments = AddArguments::AsOneList;
};

const ServiceLaunch& apiServerLaunch();
const ServiceLaunch& uiDevServerLaunch();

// Runs on a launcher thread of its own: starts the service and forgets it.
// A start error is dropped without a word; only a missing shell facility and
// a refused thread are reported on standard error, and end this thread alone.
void runServiceLaunch(const ServiceLaunch& launch, const webshell::AppHandle& app);

}  // namespace ferroglen
