#include "main/main_window_setup.hpp"

#include <string>

#include "main/service_launch.hpp"
#include "webshell/fatal.hpp"
#include "webshell/threads.hpp"

namespace ferroglen {

namespace {
constexpr const char* kMainLabel = "main";
constexpr const char* kTitle = "Ferroglen OS";
constexpr webshell::LogicalSize kMinSize{1024, 640};
constexpr webshell::LogicalSize kSize{1280, 800};

void startLaunch(const ServiceLaunch& launch, webshell::AppHandle app) {
  auto started = webshell::spawnDetached([&launch, app = std::move(app)] { runServiceLaunch(launch, app); });
  if (!started) webshell::fatal("failed to spawn thread: " + started.error().message);
}
}  // namespace

webshell::Result<void> MainWindowSetup(webshell::App& app) {
  auto window = app.getWebviewWindow(kMainLabel);
  if (!window)
    webshell::fatal(std::string("Failed to set up the main window: no window labelled \"") + kMainLabel +
                    "\" was found");

  // On the main thread each of these takes effect before the next, so the
  // minimum size is in force before the size is set.
  if (auto r = window->setTitle(kTitle); !r)
    webshell::fatal("Failed to set the main window's title: " + r.error().message);
  if (auto r = window->setMinSize(kMinSize); !r) {
    webshell::fatal("Failed to set the main window's minimum size: " + r.error().message);
  }
  if (auto r = window->setSize(kSize); !r)
    webshell::fatal("Failed to set the main window's size: " + r.error().message);

  startLaunch(apiServerLaunch(), app.handle());
  startLaunch(uiDevServerLaunch(), app.handle());
  return webshell::success();
}

}  // namespace ferroglen
