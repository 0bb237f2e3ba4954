#pragma once

// The boundary between the portable core and a platform backend. The core
// hands the backend finished values that it only has to apply, and the
// backend turns toolkit events into the callbacks below. Every question with
// an answer two backends would have to agree on is asked of the core.

#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/web_process.hpp"
#include "webshell/assets.hpp"
#include "webshell/bridge.hpp"
#include "webshell/geometry.hpp"
#include "webshell/menu.hpp"
#include "webshell/paths.hpp"
#include "webshell/result.hpp"

namespace webshell {

// A side of a maximum size that the configuration leaves open. Backends map it
// to their toolkit's own "no limit".
inline constexpr double kUnboundedLength = std::numeric_limits<double>::infinity();

// Answers one bridge message. Called at most once, on the main thread; a
// message that is dropped is released without a call, which leaves the page's
// request to the platform's own default.
using BridgeResponder = std::function<void(BridgeReply)>;

struct RuntimeCallbacks {
  // The event loop's first event.
  std::function<void()> onFirstEvent;
  // A window was destroyed (its close button, or a close request).
  std::function<void(const std::string& label)> onWindowDestroyed;
  // The user asked the application to end (Quit in the menu).
  std::function<void(int status)> onExitRequested;
  // A request under the private scheme, by its full address.
  std::function<SchemeResponse(std::string_view address)> onSchemeRequest;
  // A message from a page over the bridge. Main thread.
  std::function<void(BridgeMessage, BridgeResponder)> onBridgeMessage;
  // The process that renders a window's page has ended, for the reason the
  // platform gives. Main thread; the core decides whether to reload.
  std::function<void(const std::string& label, WebProcessEnd reason)> onWebProcessTerminated;
};

struct RuntimeOptions {
  std::string productName;
  std::string identifier;  // the bundle identifier: the program's class name
  std::string schemeName;
  RuntimeCallbacks callbacks;
};

// A window's geometry, checked by the core: the size is at least 1 × 1, the
// minimum at least 0 × 0 and the maximum no smaller than the minimum, all
// finite except an open side of the maximum (kUnboundedLength).
struct WindowGeometry {
  LogicalSize size;
  std::optional<LogicalSize> minSize;
  std::optional<LogicalSize> maxSize;
  std::optional<LogicalPosition> position;
  bool center = false;
};

// The behaviour switches of a window, as the configuration sets them.
struct WindowSwitches {
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;  // take focus at creation; never without focusable
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
};

struct WebViewSettings {
  bool javascriptEnabled = true;
  bool developerExtras = false;
  std::optional<std::string> userAgent;
};

// Everything a backend needs to build one window with its web view. The label
// is unique among live windows: the core has checked it.
struct NativeWindowParams {
  std::string label;
  std::string title;
  WindowGeometry geometry;
  WindowSwitches switches;
  WebViewSettings webview;
  std::string startUrl;
  // Given to the window when the platform shows window icons.
  std::optional<RgbaImage> icon;
  // Injected into the top frame of every page at document start, before the
  // page's own scripts.
  std::span<const std::string> initScripts;
};

class Runtime {
 public:
  virtual ~Runtime() = default;

  [[nodiscard]] virtual bool isMainThread() const = 0;
  // Thread-safe. The work runs on the main thread inside the event loop.
  virtual void post(std::function<void()> work) = 0;
  // Runs the event loop on the calling thread until quit(); returns the status.
  virtual int run() = 0;
  virtual void quit(int status) = 0;

  // Main thread, every one of them. Sizes are checked by the core; a label
  // that names no live window is the core's business too, so these only fail
  // when the toolkit does.
  virtual Result<void> createWindow(const NativeWindowParams& params) = 0;
  virtual Result<void> setTitle(std::string_view label, std::string_view title) = 0;
  virtual Result<void> setMinSize(std::string_view label, std::optional<LogicalSize> size) = 0;
  virtual Result<void> setSize(std::string_view label, LogicalSize size) = 0;
  virtual Result<void> closeWindow(std::string_view label) = 0;
  // Loads the window's current page again; after its web process has ended,
  // on a new one.
  virtual Result<void> reloadWebview(std::string_view label) = 0;

  // Makes the menu the application's main menu.
  virtual Result<void> installMenu(const Menu& menu) = 0;
  // Parts of the installed menu that the platform fills or treats specially:
  // its list of open windows, its help search, the system's services. A
  // platform without such a thing keeps the default, which does nothing.
  virtual Result<void> setWindowsMenu(const Submenu& /*submenu*/) { return success(); }
  virtual Result<void> setHelpMenu(const Submenu& /*submenu*/) { return success(); }
  virtual Result<void> setServicesMenu(const StandardItem& /*item*/) { return success(); }

  // The application's name as the system reports it for the running process.
  [[nodiscard]] virtual std::string runningAppName() const = 0;

  // Opens an address with the user's default application for it. The address
  // has been checked by the caller and is passed on as one argument.
  virtual Result<void> openAddress(const std::string& address) = 0;
  // The platform's per-user base directories, fixed when the runtime is made
  // (the core names the application's directories inside them). Any thread.
  [[nodiscard]] virtual BaseDirectories baseDirectories() const = 0;
};

}  // namespace webshell
