#include "cocoa/cocoa_navigation.h"

#include <utility>

#include "cocoa/cocoa_runtime.h"
#include "core/window/navigation.hpp"

namespace webshell::cocoa {

WKNavigationActionPolicy navigationPolicyFor(WKNavigationAction* action) {
  WKFrameInfo* target = [action targetFrame];
  if (!target || ![target isMainFrame]) return WKNavigationActionPolicyAllow;
  const std::string address = toStdString([[[action request] URL] absoluteString]);
  return topLevelNavigationAllowed(address) ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel;
}

Result<void> CocoaRuntime::reloadWebview(std::string_view label) {
  @autoreleasepool {
    auto w = windows_.live(label);
    if (!w) return w.error();
    // After the content process has ended, WebKit starts a new one.
    [(*w)->webview reload];
    return success();
  }
}

}  // namespace webshell::cocoa

using webshell::cocoa::guarded;

@implementation WebshellNavigationDelegate

- (instancetype)initWithEvents:(webshell::cocoa::NavigationEvents)events {
  self = [super init];
  if (self) events_ = std::move(events);
  return self;
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  (void)webView;
  // WebKit requires exactly one call of the handler: the decision is made
  // inside the guard, which ends the process rather than return without one.
  WKNavigationActionPolicy policy = WKNavigationActionPolicyAllow;
  guarded("a navigation decision", [&] { policy = webshell::cocoa::navigationPolicyFor(navigationAction); });
  decisionHandler(policy);
}

// WebKit reports main-frame commits only; a move within the same document is
// no navigation.
- (void)webView:(WKWebView*)webView didCommitNavigation:(WKNavigation*)navigation {
  (void)webView;
  (void)navigation;
  guarded("a page's commit", [&] {
    if (events_.onPageCommitted) events_.onPageCommitted();
  });
}

- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  (void)webView;
  guarded("the end of a web content process", [&] {
    if (events_.onContentProcessTerminated) events_.onContentProcessTerminated();
  });
}

@end
