#include "main/service_launch.hpp"

#include <cstdio>
#include <string>

#include "webshell/process.hpp"
#include "webshell/shell.hpp"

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
      .addArguments = AddArguments::OneAtATime,
  };
  return kLaunch;
}

void runServiceLaunch(const ServiceLaunch& launch, const webshell::AppHandle& app) {
  auto shell = app.state<webshell::ShellState>();
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().message.c_str());
    return;
  }
  auto command = (*shell)->command(std::string(launch.program));
  if (launch.addArguments == AddArguments::AsOneList) {
    command.args({launch.arguments.begin(), launch.arguments.end()});
  } else {
    for (auto argument : launch.arguments) command.arg(std::string(argument));
  }
  if (launch.workingDirectory) command.currentDir(std::string(*launch.workingDirectory));

  // Dropped at once: the events go nowhere, standard input closes, and the
  // child runs on, drained and reaped by the facility's threads.
  auto started = command.start();
  if (!started && webshell::process::isThreadSpawnFailure(started.error())) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
  }
}

}  // namespace ferroglen
