#include "main/service_launch.hpp"

namespace ferroglen {

const ServiceLaunch& apiServerLaunch() {
  static const ServiceLaunch kLaunch{
      .program = "python3",
      .arguments = {"-m", "uvicorn", "malvex.server:app", "--host", "127.0.0.1", "--port", "8555"},
      .workingDirectory = std::nullopt,
  };
  return kLaunch;
}

const ServiceLaunch& uiDevServerLaunch() {
  static const ServiceLaunch kLaunch{
      .program = "bun",
      .arguments = {"run", "dev"},
      .workingDirectory = "../pelmo",
  };
  return kLaunch;
}

// Starting the child comes with the shell-command facility.
void runServiceLaunch(const ServiceLaunch& /*launch*/, webshell::AppHandle /*app*/) {}

}  // namespace ferroglen
