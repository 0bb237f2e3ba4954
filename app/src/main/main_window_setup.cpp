#include "main/main_window_setup.hpp"

#include <string>

#include "context/app_context.hpp"
#include "main/service_launch.hpp"
#include "webshell/fatal.hpp"
#include "webshell/threads.hpp"

namespace ferroglen {

namespace {
void startLaunch(const ServiceLaunch& launch, webshell::AppHandle app) {
  auto started = webshell::spawnDetached([&launch, app = std::move(app)] { runServiceLaunch(launch, app); });
  if (!started) webshell::fatal("failed to spawn thread: " + started.error().message);
}
}  // namespace

webshell::Result<void> MainWindowSetup(webshell::App& app) {
  auto window = app.getWebviewWindow(kMainWindow.label);
  if (!window)
    webshell::fatal("Failed to set up the main window: no window labelled \"" + std::string(kMainWindow.label) +
                    "\" was found");

  // On the main thread each of these takes effect before the next, so the
  // minimum size is in force before the size is set.
  if (auto r = window->setTitle(std::string(kMainWindow.title)); !r)
    webshell::fatal("Failed to set the main window's title: " + r.error().message);
  if (auto r = window->setMinSize(kMainWindow.minSize); !r) {
    webshell::fatal("Failed to set the main window's minimum size: " + r.error().message);
  }
  if (auto r = window->setSize(kMainWindow.size); !r)
    webshell::fatal("Failed to set the main window's size: " + r.error().message);

  startLaunch(apiServerLaunch(), app.handle());
  startLaunch(uiDevServerLaunch(), app.handle());
  return webshell::success();
}

}  // namespace ferroglen
