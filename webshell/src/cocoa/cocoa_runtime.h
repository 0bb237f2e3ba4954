#pragma once

// The runtime on AppKit and WKWebView: the seam's calls translated into
// AppKit's and WebKit's, and their events into the core's callbacks. One
// file a concern, named as the GTK backend's are: the loop, the scheme, the
// bridge, navigation, window creation, window changes, the menu.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cocoa/cocoa_loop.h"
#include "cocoa/cocoa_menu.h"
#include "cocoa/cocoa_window_changes.h"
#include "core/runtime.hpp"
#include "core/window/native_windows.hpp"

namespace webshell::cocoa {

class CocoaRuntime final : public Runtime {
 public:
  // The shared NSApplication, and the handler of the private scheme. Fails
  // for a scheme that WebKit serves itself. Main thread.
  static Result<std::unique_ptr<CocoaRuntime>> create(RuntimeOptions options);
  ~CocoaRuntime() override;

  [[nodiscard]] bool isMainThread() const override;
  void post(std::function<void()> work) override;
  int run() override;
  void quit(int status) override;

  Result<void> createWindow(const NativeWindowParams& params) override;
  Result<void> reloadWebview(std::string_view label) override;
  Result<WindowState> windowState(std::string_view label) override;
  Result<void> changeWindow(std::string_view label, const WindowChange& change) override;
  Result<void> printWebview(std::string_view label, std::function<void()> closed) override;

  Result<void> installMenu(const Menu& menu) override;
  Result<void> setWindowsMenu(const Submenu& submenu) override;
  Result<void> setHelpMenu(const Submenu& submenu) override;
  Result<void> setServicesMenu(const StandardItem& item) override;

  [[nodiscard]] std::string runningAppName() const override;
  Result<void> openAddress(const std::string& address) override;
  [[nodiscard]] BaseDirectories baseDirectories() const override;

 private:
  // A window with its web view and the delegates that AppKit and WebKit hold
  // only weakly.
  struct NativeWindow {
    DelegatedWindow window;
    WKWebView* webview = nil;
    WKUserContentController* content = nil;
    WebshellNavigationDelegate* navigationDelegate = nil;
    WebshellBridgeHandler* bridgeHandler = nil;
    // macOS draws no icon for a window: carried, never shown.
    std::optional<RgbaImage> icon;
    // The delegate of the last print panel.
    WebshellPrintDelegate* printDelegate = nil;
  };

  explicit CocoaRuntime(RuntimeOptions options);
  void windowClosed(const std::string& label);
  void startPrint(const std::string& label, std::function<void()> closed);

  RuntimeOptions options_;
  std::thread::id mainThread_;
  BaseDirectories bases_;
  std::unique_ptr<Application> application_;
  WebshellSchemeHandler* schemeHandler_ = nil;
  NativeWindows<NativeWindow> windows_;
  RenderedMenu menu_;
};

}  // namespace webshell::cocoa
