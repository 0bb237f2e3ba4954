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
