#pragma once

// The boundary between the portable core and a platform backend. A backend
// turns toolkit events into these callbacks and these calls into toolkit
// calls; it makes no decision of its own.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/app.hpp"
#include "webshell/assets.hpp"
#include "webshell/config.hpp"
#include "webshell/geometry.hpp"
#include "webshell/menu.hpp"
#include "webshell/paths.hpp"
#include "webshell/result.hpp"

namespace webshell {

// A message that a page sent over the bridge, with what the web view itself
// knows about where it came from.
struct BridgeMessage {
  std::string windowLabel;
  std::string webviewLabel;
  std::string pageUrl;  // the web view's own record of the page's address
  std::string body;     // the message text as the page sent it
};

// Answers one bridge message: a value, an error text, or (nullopt) nothing.
using BridgeResponder = std::function<void(std::optional<Result<nlohmann::json>>)>;

struct RuntimeCallbacks {
  // The event loop's first event.
  std::function<void()> onFirstEvent;
  // A window was destroyed (its close button, or a close request).
  std::function<void(const std::string& label)> onWindowDestroyed;
  // The user asked the application to end (Quit in the menu).
  std::function<void(int status)> onExitRequested;
  // A request under the private scheme.
  std::function<SchemeResponse(std::string_view address)> onSchemeRequest;
  // A message from a page over the bridge. Runs on the main thread.
  std::function<void(BridgeMessage, BridgeResponder)> onBridgeMessage;
};

struct RuntimeOptions {
  std::string productName;
  std::string identifier;  // names per-user directories
  std::string schemeName;
  RuntimeCallbacks callbacks;
};

struct WindowCreateParams {
  const WindowSpec* windowSpec = nullptr;
  std::string startUrl;
  std::optional<RgbaImage> icon;
  // Injected into the top frame of every page, before the page's own scripts.
  std::vector<std::string> initScripts;
};

class Runtime {
 public:
  virtual ~Runtime() = default;

  [[nodiscard]] virtual bool isMainThread() const = 0;
  // Thread-safe.
  virtual void post(std::function<void()> work) = 0;
  // Runs the event loop on the calling thread until quit(); returns the status.
  virtual int run() = 0;
  virtual void quit(int status) = 0;

  virtual Result<void> createWindow(const WindowCreateParams& params) = 0;
  virtual Result<void> setTitle(std::string_view label, std::string_view title) = 0;
  virtual Result<void> setMinSize(std::string_view label, std::optional<LogicalSize> size) = 0;
  virtual Result<void> setSize(std::string_view label, LogicalSize size) = 0;
  virtual Result<void> closeWindow(std::string_view label) = 0;

  // Makes the menu the application's main menu.
  virtual Result<void> installMenu(const Menu& menu) = 0;
  // The submenus of the installed menu that the platform treats specially
  // (its list of open windows, its help search). Platforms without such a
  // thing keep the default, which does nothing.
  virtual Result<void> setWindowsMenu(const Submenu& /*submenu*/) { return success(); }
  virtual Result<void> setHelpMenu(const Submenu& /*submenu*/) { return success(); }
  [[nodiscard]] virtual std::string runningAppName() const = 0;

  // The platform's per-user base directories, fixed when the runtime is made
  // (the core names the application's directories inside them). Any thread.
  [[nodiscard]] virtual BaseDirectories baseDirectories() const = 0;
};

// Defined by the backend linked into the program.
Result<std::unique_ptr<Runtime>> createPlatformRuntime(const RuntimeOptions& options);

}  // namespace webshell
