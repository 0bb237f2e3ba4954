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
#include <variant>

#include "core/window/web_process.hpp"
#include "webshell/assets.hpp"
#include "webshell/bridge.hpp"
#include "webshell/config.hpp"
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
  // The main frame of a window's web view has committed a new document: a
  // navigation, a reload, a reload on a new web process. Told of every one,
  // the first page's included; not of a move within the same document.
  // Main thread; the core decides what of the old page goes.
  std::function<void(const std::string& label)> onPageCommitted;
};

struct RuntimeOptions {
  std::string productName;
  std::string identifier;  // the bundle identifier: the program's class name
  std::string schemeName;
  RuntimeCallbacks callbacks;
};

// Where a new window goes, decided by the core. On a platform whose system
// places no window itself (macOS), one left to the system is centred.
struct PlacedBySystem {
  bool operator==(const PlacedBySystem&) const = default;
};
// Centred on the screen.
struct Centered {
  bool operator==(const Centered&) const = default;
};
// With its frame's top-left corner there, in screen coordinates.
struct PlacedAt {
  LogicalPosition outer;
  bool operator==(const PlacedAt&) const = default;
};
using WindowPlacement = std::variant<PlacedBySystem, Centered, PlacedAt>;

// A window's geometry, checked by the core: the size is at least 1 × 1, the
// minimum at least 0 × 0 and the maximum no smaller than the minimum, all
// finite except an open side of the maximum (kUnboundedLength).
struct WindowGeometry {
  LogicalSize size;
  std::optional<LogicalSize> minSize;
  std::optional<LogicalSize> maxSize;
  WindowPlacement placement;
};

struct WebviewSettings {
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
  WebviewSettings webview;
  std::string startUrl;
  // Given to the window when the platform shows window icons.
  std::optional<RgbaImage> icon;
  // Injected into the top frame of every page at document start, before the
  // page's own scripts.
  std::span<const std::string> initScripts;
};

// A rectangle in logical pixels.
struct LogicalRect {
  LogicalPosition position;
  LogicalSize size;
  bool operator==(const LogicalRect&) const = default;
};

// A window as the platform reports it now. Lengths are logical pixels and
// positions are screen coordinates, whose origin is the top-left corner of
// the desktop (of the main screen where screens are arranged around one).
// What the window manager has not confirmed yet (a maximize that is under
// way) is reported as it stands, not as requested.
struct WindowState {
  std::string title;
  // The content area, menu bar included where the window has one: what
  // setSize sets. innerPosition is its top-left corner.
  LogicalSize innerSize;
  LogicalPosition innerPosition;
  // The window with its frame (title bar and borders drawn by the window
  // manager or the system); the same as the inner values when it has none or
  // the platform cannot say. outerPosition is what SetPosition moves.
  LogicalSize outerSize;
  LogicalPosition outerPosition;
  // Device pixels per logical pixel on the screen that shows the window.
  double scaleFactor = 1;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;  // it is the window that gets the keyboard
  bool visible = false;  // shown (a minimized window still counts as shown)
  bool resizable = true;
  // The part of the screen that shows most of the window which windows may
  // use: the screen without panels, docks and menu bars.
  LogicalRect workArea;
  // The web view's bounds within the content area (so its position is
  // relative to innerPosition).
  LogicalRect webview;
};

// The changes that changeWindow applies, each a finished value that the core
// has checked.
struct SetTitle {
  std::string title;
};
// The content area's size, menu bar included where the window has one.
struct SetSize {
  LogicalSize size;
};
// Through the platform's size hints, so that the window manager keeps to it;
// nullopt removes it.
struct SetMinSize {
  std::optional<LogicalSize> size;
};
// As the minimum; its sides are finite.
struct SetMaxSize {
  std::optional<LogicalSize> size;
};
// Moves the window so that its frame's top-left corner is there.
struct SetPosition {
  LogicalPosition outer;
};
struct SetResizable {
  bool resizable = true;
};
struct SetFullscreen {
  bool fullscreen = false;
};
// Asks the window manager; it may decline, and it confirms later.
struct SetMaximized {
  bool maximized = false;
};
struct SetMinimized {
  bool minimized = false;
};
// Shows or hides the window; hiding neither closes nor destroys it.
struct SetVisible {
  bool visible = true;
};
// Raises the window and gives it the keyboard, as the platform allows.
struct FocusWindow {};
// Starts moving the window with the pointer, as a press on its title bar
// would, for the primary-button press that is in progress in the window's
// web view: the window follows the pointer until the button is released.
// The page asks for this in answer to the press, so the press has happened
// by the time the request comes; the backend keeps what the toolkit needs of
// it (button, time, pointer position). When the press has ended already (a
// quick click), nothing happens and the change still succeeds.
struct StartDragging {};
// Gives the keyboard to the window's web view.
struct FocusWebview {};
// The web view's zoom factor: 1 is the page's own size; finite and positive.
struct SetWebviewZoom {
  double factor = 1;
};
// Asks the window to close, as its close button does; the window is gone
// once the platform reports it destroyed.
struct CloseWindow {};
using WindowChange =
    std::variant<SetTitle, SetSize, SetMinSize, SetMaxSize, SetPosition, SetResizable, SetFullscreen, SetMaximized,
                 SetMinimized, SetVisible, FocusWindow, StartDragging, FocusWebview, SetWebviewZoom, CloseWindow>;

// What every window operation answers for a label that names no live window.
inline Error windowNotFound(std::string_view label) { return Error{"window not found: " + std::string(label)}; }

class Runtime {
 public:
  virtual ~Runtime() = default;

  [[nodiscard]] virtual bool isMainThread() const = 0;
  // Thread-safe. The work runs on the main thread inside the event loop.
  virtual void post(std::function<void()> work) = 0;
  // Runs the event loop on the calling thread until quit(); returns the status.
  virtual int run() = 0;
  virtual void quit(int status) = 0;

  // Main thread, every one of them. Sizes are checked by the core;
  // createWindow gets a label that no live window has, and every other call
  // one that the core's gate found live (core/window/window_gate.hpp), so
  // these fail only when the toolkit does. A backend keeps its windows in a
  // NativeWindows table (core/window/native_windows.hpp), whose lookup
  // answers as the gate does.
  virtual Result<void> createWindow(const NativeWindowParams& params) = 0;
  // Loads the window's current page again; after its web process has ended,
  // on a new one.
  virtual Result<void> reloadWebview(std::string_view label) = 0;
  // The window's state as the platform reports it now.
  virtual Result<WindowState> windowState(std::string_view label) = 0;
  // Applies one change; the change's comment says what it means.
  virtual Result<void> changeWindow(std::string_view label, const WindowChange& change) = 0;
  // Starts the web engine's print operation for the window's web view: where
  // the platform has one, its print dialog, for the page as it is shown.
  // Returns once the operation has started, without waiting for the dialog.
  // `closed` runs on the main thread once the dialog has gone, or once it is
  // clear that none will open; not when the start fails, and not after the
  // window has gone. The core keeps it to one dialog a window.
  virtual Result<void> printWebview(std::string_view label, std::function<void()> closed) = 0;

  // Makes the menu the application's main menu.
  virtual Result<void> installMenu(const Menu& menu) = 0;
  // Parts of the installed menu that the platform fills or treats specially:
  // its list of open windows, its help search, the system's services. A
  // platform without such a thing keeps the default, which does nothing.
  virtual Result<void> setWindowsMenu(const Submenu& /*submenu*/) { return success(); }
  virtual Result<void> setHelpMenu(const Submenu& /*submenu*/) { return success(); }
  virtual Result<void> setServicesMenu(const StandardItem& /*item*/) { return success(); }

  // The largest screen coordinate, in device pixels and either direction,
  // that the platform can place a window's frame at (X11's are 16-bit);
  // none where it has no bound of its own.
  [[nodiscard]] virtual std::optional<double> placeableCoordinateLimit() const { return std::nullopt; }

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
