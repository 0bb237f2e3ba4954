#pragma once

// Navigation decisions for a web view: the core decides where a window's
// top frame may go.

#include <functional>

#include "cocoa/cocoa_webkit.h"

namespace webshell::cocoa {

// The core's answer for a navigation of the main frame; every other frame's
// navigation is the page's business.
WKNavigationActionPolicy navigationPolicyFor(WKNavigationAction* action);

struct NavigationEvents {
  // The web view's content process ended.
  std::function<void()> onContentProcessTerminated;
  // The main frame committed a new document (the first page's included).
  std::function<void()> onPageCommitted;
};

}  // namespace webshell::cocoa

// One per web view, which holds its navigation delegate weakly.
@interface WebshellNavigationDelegate : NSObject <WKNavigationDelegate> {
 @private
  webshell::cocoa::NavigationEvents events_;
}
- (instancetype)initWithEvents:(webshell::cocoa::NavigationEvents)events;
@end
