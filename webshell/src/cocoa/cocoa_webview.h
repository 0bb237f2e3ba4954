#pragma once

// A window's WKWebView: its configuration (the private scheme, the
// framework's scripts, the bridge, the data store) and its settings.

#include <functional>
#include <span>
#include <string>

#include "cocoa/cocoa_bridge.h"
#include "cocoa/cocoa_navigation.h"
#include "cocoa/cocoa_scheme.h"
#include "core/runtime.hpp"

namespace webshell::cocoa {

// What every web view of the runtime shares, and what is the window's own.
struct WebViewParts {
  WebshellSchemeHandler* schemeHandler = nil;
  NSString* schemeName = nil;
  WebshellBridgeHandler* bridgeHandler = nil;
};

// The scripts as user scripts at document start in the main frame of the page
// world, where the bridge handler is too; the private scheme; the bridge
// under kBridgeHandlerName; the default persistent data store; and whether
// the page's own scripts run. WebKit copies a configuration when it makes a
// web view, so this is complete before.
WKWebViewConfiguration* makeConfiguration(const WebViewSettings& settings, std::span<const std::string> initScripts,
                                          const WebViewParts& parts);

// The web view with that configuration, its navigation delegate and user
// agent, and an inspector only when the settings ask for one and macOS has
// the switch (13.3); earlier versions offer none without a private setting.
WKWebView* makeWebView(NSRect frame, WKWebViewConfiguration* configuration, const WebViewSettings& settings,
                       WebshellNavigationDelegate* navigationDelegate);

// The address of the page the web view shows, by its own record.
std::string pageAddressOf(WKWebView* webView);

}  // namespace webshell::cocoa

// Told when a print operation's panel has gone.
@interface WebshellPrintDelegate : NSObject {
 @private
  std::function<void()> onDone_;
}
- (instancetype)initWithDone:(std::function<void()>)onDone;
- (void)printOperationDidRun:(NSPrintOperation*)operation success:(BOOL)success contextInfo:(void*)contextInfo;
@end

namespace webshell::cocoa {

// The web engine's print operation for the page as shown, run as a sheet on
// the window, which does not block. The delegate it returns (hold it: AppKit
// does not) calls onDone when the panel has gone; nil, without a call, when
// WebKit made no operation.
WebshellPrintDelegate* startPrinting(WKWebView* webView, NSWindow* window, std::function<void()> onDone);

}  // namespace webshell::cocoa
