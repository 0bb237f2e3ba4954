#include "cocoa/cocoa_webview.h"

#include <utility>

#include "webshell/bridge.hpp"

namespace webshell::cocoa {

WKWebViewConfiguration* makeConfiguration(const WebViewSettings& settings, std::span<const std::string> initScripts,
                                          const WebViewParts& parts) {
  WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
  WKUserContentController* content = [[WKUserContentController alloc] init];
  WKContentWorld* page = [WKContentWorld pageWorld];
  for (const std::string& source : initScripts) {
    WKUserScript* script = [[WKUserScript alloc] initWithSource:toNSString(source)
                                                  injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                               forMainFrameOnly:YES
                                                 inContentWorld:page];
    [content addUserScript:script];
  }
  if (parts.bridgeHandler) {
    [content addScriptMessageHandlerWithReply:parts.bridgeHandler
                                 contentWorld:page
                                         name:toNSString(kBridgeHandlerName)];
  }
  [configuration setUserContentController:content];
  if (parts.schemeHandler) [configuration setURLSchemeHandler:parts.schemeHandler forURLScheme:parts.schemeName];
  // On macOS 11 to 13 an application has one persistent store, kept in its
  // own container; a store of its own per identifier would need macOS 14,
  // and would leave behind what the default store holds after an upgrade.
  [configuration setWebsiteDataStore:[WKWebsiteDataStore defaultDataStore]];
  [[configuration defaultWebpagePreferences] setAllowsContentJavaScript:settings.javascriptEnabled ? YES : NO];
  return configuration;
}

WKWebView* makeWebView(NSRect frame, WKWebViewConfiguration* configuration, const WebViewSettings& settings,
                       WebshellNavigationDelegate* navigationDelegate) {
  WKWebView* webView = [[WKWebView alloc] initWithFrame:frame configuration:configuration];
  [webView setNavigationDelegate:navigationDelegate];
  if (settings.userAgent) [webView setCustomUserAgent:toNSString(*settings.userAgent)];
  if (settings.developerExtras) {
    // Not declared before the 13.3 SDK: sent by selector, so that any SDK
    // from 11 on builds this.
    if (@available(macOS 13.3, *)) sendIfAnswered(webView, @selector(setInspectable:), YES);
  }
  [webView setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
  return webView;
}

std::string pageAddressOf(WKWebView* webView) { return toStdString([[webView URL] absoluteString]); }

WebshellPrintDelegate* startPrinting(WKWebView* webView, NSWindow* window, std::function<void()> onDone) {
  NSPrintOperation* operation = [webView printOperationWithPrintInfo:[NSPrintInfo sharedPrintInfo]];
  if (!operation) return nil;
  // WebKit's operation prints the view at the size it is given.
  [[operation view] setFrame:[webView bounds]];
  [operation setShowsPrintPanel:YES];
  [operation setShowsProgressPanel:YES];
  WebshellPrintDelegate* delegate = [[WebshellPrintDelegate alloc] initWithDone:std::move(onDone)];
  [operation runOperationModalForWindow:window
                               delegate:delegate
                         didRunSelector:@selector(printOperationDidRun:success:contextInfo:)
                            contextInfo:nullptr];
  return delegate;
}

}  // namespace webshell::cocoa

@implementation WebshellPrintDelegate

- (instancetype)initWithDone:(std::function<void()>)onDone {
  self = [super init];
  if (self) onDone_ = std::move(onDone);
  return self;
}

- (void)printOperationDidRun:(NSPrintOperation*)operation success:(BOOL)success contextInfo:(void*)contextInfo {
  (void)operation;
  (void)success;
  (void)contextInfo;
  webshell::cocoa::guarded("the end of printing", [&] {
    if (onDone_) onDone_();
  });
}

@end
