#pragma once

// The runtime on GTK 3 and WebKitGTK 4.1: the seam's calls translated into
// the toolkit's, and its events into the core's callbacks. One file a
// concern, named as the AppKit backend's are: the loop, the scheme, the
// bridge, navigation, window creation, window changes, the menu.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/runtime.hpp"
#include "core/window/native_windows.hpp"
#include "gtk/gobject_ptr.hpp"

namespace webshell::gtk {

class GtkRuntime;

struct NativeWindow {
  GtkRuntime* runtime = nullptr;
  std::string label;
  GtkWindow* window = nullptr;  // owned by GTK's toplevel list
  GtkBox* box = nullptr;
  WebKitWebView* webview = nullptr;
  std::optional<LogicalSize> minSize;
  std::optional<LogicalSize> maxSize;
  // The primary-button press in progress in the web view, for a drag that
  // the page asks for in answer to it.
  struct Press {
    guint button = 0;
    double rootX = 0;
    double rootY = 0;
    guint32 time = 0;
  };
  std::optional<Press> press;
};

class GtkRuntime final : public Runtime {
 public:
  explicit GtkRuntime(RuntimeOptions options);
  ~GtkRuntime() override;
  Result<void> init();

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
  [[nodiscard]] std::optional<double> placeableCoordinateLimit() const override;
  [[nodiscard]] std::string runningAppName() const override;
  Result<void> openAddress(const std::string& address) override;
  [[nodiscard]] BaseDirectories baseDirectories() const override;

  [[nodiscard]] const RuntimeOptions& options() const { return options_; }
  [[nodiscard]] const std::optional<Menu>& menu() const { return menu_; }
  [[nodiscard]] NativeWindow* find(std::string_view label) const { return windows_.find(label); }
  void forget(const std::string& label);

 private:
  RuntimeOptions options_;
  std::thread::id mainThread_;
  BaseDirectories bases_;  // set by init(), then only read
  GObjectPtr<WebKitWebsiteDataManager> dataManager_;
  GObjectPtr<WebKitWebContext> context_;
  NativeWindows<NativeWindow> windows_;
  std::optional<Menu> menu_;
  int status_ = 0;
  bool quitRequested_ = false;
};

// What each concern's file adds to the runtime and to a window.
//
// gtk_scheme.cpp: answers the private scheme in the web context.
void serveScheme(GtkRuntime& runtime, WebKitWebContext* context);
// gtk_bridge.cpp: the bridge's script message handler.
void attachBridge(GtkRuntime& runtime, NativeWindow& window, WebKitUserContentManager* manager);
// gtk_navigation.cpp: the core's navigation decisions, and what the web view
// reports of its pages and their process.
void followNavigation(NativeWindow& window);
// gtk_window_changes.cpp: the window's size limits as geometry hints, and
// the primary-button press kept for StartDragging.
void applyGeometryHints(NativeWindow& window);
void trackPresses(NativeWindow& window);
// gtk_menu.cpp: the menu bar.
void attachMenuBar(GtkRuntime& runtime, NativeWindow& window);
// gtk_x11.cpp: losing the display's connection is a fatal report instead of
// a silent end.
void reportDisplayLoss(GdkDisplay* display);

}  // namespace webshell::gtk
