#include <string>
#include <string_view>
#include <utility>

#include "process/shell_operations.hpp"
#include "webshell/fatal.hpp"
#include "webshell/shell.hpp"

namespace webshell {

Result<void> ShellFacility::initialize(const AppHandle& app, const nlohmann::json& settings) {
  auto parsed = parseShellSettings(settings);
  if (!parsed.ok()) return parsed.error();
  auto state = std::make_shared<ShellState>(std::move(parsed.value()), launcher_);
  if (!app.manage<ShellState>(std::move(state))) return Error{"the shell facility's state is registered already"};
  // Web content's children lead groups of their own, which the terminal's
  // Ctrl+C does not reach, nor the end of a fatal report: both take them
  // along as the exit does.
  process::killOwnGroupsOnEndingSignals();
  setFatalCleanup(process::killOwnGroups);
  return success();
}

OperationGroup ShellFacility::group() {
  return bindGroup(shellGroupDeclaration(), [](const AppHandle& app) -> Result<ShellParts> {
    auto shell = app.state<ShellState>();
    if (!shell.ok()) return shell.error();
    return ShellParts{
        .state = **shell,
        .host = {
            .post = [app](std::function<void()> work) { app.post(std::move(work)); },
            .platformOpen = [app](const std::string& address) { return app.openAddress(address); },
            .openChannel = [app](const std::string& webviewLabel) { return app.openChannel(webviewLabel); },
        },
    };
  });
}

std::optional<OperationGroup> ShellFacility::operations() const { return group(); }

void ShellFacility::onPageGone(const AppHandle& app, const std::string& webviewLabel) {
  if (auto shell = app.state<ShellState>(); shell.ok()) (*shell)->stopChildrenOf(webviewLabel);
}

void ShellFacility::onExit(const AppHandle& app) {
  if (auto shell = app.state<ShellState>(); shell.ok()) (*shell)->stopTracked();
}

}  // namespace webshell
