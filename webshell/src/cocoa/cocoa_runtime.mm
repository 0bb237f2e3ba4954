#include "cocoa/cocoa_runtime.h"

#include <utility>

#include "webshell/backend.hpp"
#include "webshell/bridge.hpp"

namespace webshell::cocoa {

Result<std::unique_ptr<CocoaRuntime>> CocoaRuntime::create(RuntimeOptions options) {
  @autoreleasepool {
    // Registering a scheme that WebKit serves itself would throw.
    if ([WKWebView handlesURLScheme:toNSString(options.schemeName)]) {
      return Error{"the web engine serves the scheme \"" + options.schemeName + "\" itself"};
    }
    return std::unique_ptr<CocoaRuntime>(new CocoaRuntime(std::move(options)));
  }
}

CocoaRuntime::CocoaRuntime(RuntimeOptions options)
    : options_(std::move(options)),
      mainThread_(std::this_thread::get_id()),
      bases_(macosBaseDirectories(toStdString(NSHomeDirectory()))) {
  application_ = std::make_unique<Application>(ApplicationEvents{
      .onLaunched =
          [this] {
            if (options_.callbacks.onFirstEvent) options_.callbacks.onFirstEvent();
          },
      .onExitRequested =
          [this] {
            if (options_.callbacks.onExitRequested) options_.callbacks.onExitRequested(0);
          },
  });
  schemeHandler_ = [[WebshellSchemeHandler alloc] initWithResolver:options_.callbacks.onSchemeRequest];
}

CocoaRuntime::~CocoaRuntime() = default;

bool CocoaRuntime::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void CocoaRuntime::post(std::function<void()> work) { Application::post(std::move(work)); }

// As around NSApplicationMain: for what the launch makes before the loop's
// own pools.
int CocoaRuntime::run() {
  @autoreleasepool {
    return application_->run();
  }
}

void CocoaRuntime::quit(int status) {
  @autoreleasepool {
    application_->stop(status);
  }
}

Result<void> CocoaRuntime::createWindow(const NativeWindowParams& params) {
  @autoreleasepool {
    NSURL* start = [NSURL URLWithString:toNSString(params.startUrl)];
    if (!start) return Error{"the window " + params.label + " cannot load \"" + params.startUrl + "\": not an address"};

    const std::string label = params.label;
    auto native = std::make_unique<NativeWindow>();
    native->icon = params.icon;
    native->window = makeWindow(params.title, params.geometry, params.switches, [this, label] { windowClosed(label); });

    native->bridgeHandler = [[WebshellBridgeHandler alloc]
        initWithEndpoint:BridgeEndpoint{
                             .label = label,
                             .pageAddress = [this, label]() -> std::optional<std::string> {
                               NativeWindow* w = windows_.find(label);
                               if (!w) return std::nullopt;
                               return pageAddressOf(w->webView);
                             },
                             .deliver = options_.callbacks.onBridgeMessage,
                         }];
    native->navigationDelegate = [[WebshellNavigationDelegate alloc]
        initWithEvents:NavigationEvents{
                           // WebKit's delegate gives no reason on macOS.
                           .onContentProcessTerminated =
                               [this, label] {
                                 if (options_.callbacks.onWebProcessTerminated) {
                                   options_.callbacks.onWebProcessTerminated(label, WebProcessEnd::Unknown);
                                 }
                               },
                           .onPageCommitted =
                               [this, label] {
                                 if (options_.callbacks.onPageCommitted) options_.callbacks.onPageCommitted(label);
                               },
                       }];
    WKWebViewConfiguration* configuration = makeConfiguration(params.webview, params.initScripts,
                                                              WebViewParts{
                                                                  .schemeHandler = schemeHandler_,
                                                                  .schemeName = toNSString(options_.schemeName),
                                                                  .bridgeHandler = native->bridgeHandler,
                                                              });
    native->content = [configuration userContentController];
    NSWindow* window = native->window.window;
    native->webView =
        makeWebView([[window contentView] bounds], configuration, params.webview, native->navigationDelegate);
    [window setContentView:native->webView];
    // Editing actions go to the first responder: the page, from the start
    // (AppKit leaves the window itself there otherwise).
    [window makeFirstResponder:native->webView];
    [native->webView loadRequest:[NSURLRequest requestWithURL:start]];

    windows_.add(label, std::move(native));
    showWindow(window, params.switches);
    return success();
  }
}

void CocoaRuntime::windowClosed(const std::string& label) {
  std::shared_ptr<NativeWindow> closed = windows_.take(label);
  if (!closed) return;
  // Nothing of the window reaches the core any more.
  [closed->webView setNavigationDelegate:nil];
  [closed->content removeScriptMessageHandlerForName:toNSString(kBridgeHandlerName)
                                        contentWorld:[WKContentWorld pageWorld]];
  [closed->window.window setDelegate:nil];
  // AppKit is still inside the window's close: its objects are let go of
  // from the loop, afterwards.
  Application::post([closed] {});
  if (options_.callbacks.onWindowDestroyed) options_.callbacks.onWindowDestroyed(label);
}

Result<void> CocoaRuntime::reloadWebview(std::string_view label) {
  @autoreleasepool {
    auto w = windows_.live(label);
    if (!w) return w.error();
    // After the content process has ended, WebKit starts a new one.
    [(*w)->webView reload];
    return success();
  }
}

Result<WindowState> CocoaRuntime::windowState(std::string_view label) {
  @autoreleasepool {
    auto w = windows_.live(label);
    if (!w) return w.error();
    return windowStateOf((*w)->window.window);
  }
}

Result<void> CocoaRuntime::changeWindow(std::string_view label, const WindowChange& change) {
  @autoreleasepool {
    auto w = windows_.live(label);
    if (!w) return w.error();
    // Held here through a close, which forgets the record.
    WebshellWindow* window = (*w)->window.window;
    if (const auto* zoom = std::get_if<SetWebviewZoom>(&change)) {
      [(*w)->webView setPageZoom:zoom->factor];
    } else {
      applyWindowChange(window, change);
    }
    return success();
  }
}

Result<void> CocoaRuntime::printWebview(std::string_view label, std::function<void()> closed) {
  auto w = windows_.live(label);
  if (!w) return w.error();
  // From the loop, once the page has had its answer.
  Application::post(
      [this, name = std::string(label), closed = std::move(closed)]() mutable { startPrint(name, std::move(closed)); });
  return success();
}

void CocoaRuntime::startPrint(const std::string& label, std::function<void()> closed) {
  NativeWindow* w = windows_.find(label);
  if (!w) return;
  w->printDelegate = startPrinting(w->webView, w->window.window, [this, label, closed] {
    // The window may have gone while the panel was open. (The delegate,
    // which is running this, stays until the next print or the window goes.)
    if (windows_.find(label) && closed) closed();
  });
  if (!w->printDelegate && closed) closed();
}

Result<void> CocoaRuntime::installMenu(const Menu& menu) {
  @autoreleasepool {
    menu_ = renderMenu(menu);
    installMainMenu(menu_);
    return success();
  }
}

// The core registers these during the build, before the loop has a pool.
Result<void> CocoaRuntime::setWindowsMenu(const Submenu& submenu) {
  @autoreleasepool {
    return registerWindowsMenu(menu_, submenu);
  }
}

Result<void> CocoaRuntime::setHelpMenu(const Submenu& submenu) {
  @autoreleasepool {
    return registerHelpMenu(menu_, submenu);
  }
}

Result<void> CocoaRuntime::setServicesMenu(const StandardItem& item) {
  @autoreleasepool {
    return registerServicesMenu(menu_, item);
  }
}

std::string CocoaRuntime::runningAppName() const {
  @autoreleasepool {
    return toStdString([[NSRunningApplication currentApplication] localizedName]);
  }
}

Result<void> CocoaRuntime::openAddress(const std::string& address) {
  @autoreleasepool {
    NSURL* url = [NSURL URLWithString:toNSString(address)];
    if (!url) return Error{"failed to open \"" + address + "\": not an address"};
    if (![[NSWorkspace sharedWorkspace] openURL:url]) {
      return Error{"failed to open \"" + address + "\": no application opened it"};
    }
    return success();
  }
}

BaseDirectories CocoaRuntime::baseDirectories() const { return bases_; }

}  // namespace webshell::cocoa

namespace webshell {

RuntimeFactory platformRuntimeFactory() {
  return [](const RuntimeOptions& options) -> Result<std::unique_ptr<Runtime>> {
    auto runtime = cocoa::CocoaRuntime::create(options);
    if (!runtime) return runtime.error();
    return std::unique_ptr<Runtime>(std::move(runtime.value()));
  };
}

std::span<const ResourceFloor> platformResourceFloors() {
  // The floors are the engine's as measured on Linux; WebKit's on macOS
  // have not been measured, so none is checked there.
  return {};
}

}  // namespace webshell
