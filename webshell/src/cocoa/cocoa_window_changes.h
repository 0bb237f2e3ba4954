#pragma once

// Window changes: the window's state as AppKit reports it, one change of the
// core's applied to it, and printing its page.

#include <functional>
#include <optional>
#include <string_view>

#include "cocoa/cocoa_window.h"

namespace webshell::cocoa {

// The window as AppKit reports it now, in the core's coordinates: logical
// pixels from the top-left corner of the primary screen (AppKit counts from
// its bottom-left corner). The content view is the web view.
WindowState windowStateOf(NSWindow* window);

// Applies one change (core/runtime.hpp says what each means). The web view's
// zoom is the web view's business, not the window's: false for that one.
bool applyWindowChange(WebshellWindow* window, const WindowChange& change);

void setTitle(NSWindow* window, std::string_view title);
void setContentSize(NSWindow* window, LogicalSize size);
// No minimum: the content area may shrink to nothing.
void setContentMinSize(NSWindow* window, std::optional<LogicalSize> size);
// No maximum, or an open side (kUnboundedLength): no bound there.
void setContentMaxSize(NSWindow* window, std::optional<LogicalSize> size);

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
WebshellPrintDelegate* startPrinting(WKWebView* webview, NSWindow* window, std::function<void()> onDone);

}  // namespace webshell::cocoa
