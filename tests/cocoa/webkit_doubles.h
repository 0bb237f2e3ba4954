#pragma once

// Small stand-ins for the WebKit classes the backend uses, for the GNUstep
// run build, where there is no WebKit. They implement the declarations of
// webkit_decls.h and record what the backend did with them; the
// categories below are what the tests read back and how they play WebKit's
// part (a page's message, a navigation, a task stopped half-way).
//
// Like WebKit, they are strict where WebKit throws: a scheme task records
// every call made after it was stopped or out of order, and a configuration
// refuses a scheme that WebKit serves itself.

#include <functional>
#include <string>
#include <vector>

#include "cocoa/cocoa_scheme.h"
#include "cocoa/cocoa_webkit.h"

@interface WKSecurityOrigin (WebshellDouble)
+ (WKSecurityOrigin*)webshellOriginWithProtocol:(NSString*)protocol host:(NSString*)host port:(NSInteger)port;
@end

@interface WKFrameInfo (WebshellDouble)
// Its security origin is an opaque one (empty protocol and host).
+ (WKFrameInfo*)webshellFrameWithMainFrame:(BOOL)mainFrame address:(NSString*)address;
+ (WKFrameInfo*)webshellSubFrameAt:(NSString*)address origin:(WKSecurityOrigin*)origin;
@end

@interface WKScriptMessage (WebshellDouble)
// A message as the page posted it, from the top frame, which claims to be
// at the address.
+ (WKScriptMessage*)webshellMessageWithBody:(id)body name:(NSString*)name frameAddress:(NSString*)address;
+ (WKScriptMessage*)webshellMessageWithBody:(id)body name:(NSString*)name frame:(WKFrameInfo*)frame;
@end

@interface WKNavigationAction (WebshellDouble)
// targetMainFrame: 1 the main frame, 0 a subframe, -1 none (a new window).
+ (WKNavigationAction*)webshellActionTo:(NSString*)address targetMainFrame:(int)targetMainFrame;
@end

@interface WKUserScript (WebshellDouble)
- (NSString*)source;
- (WKUserScriptInjectionTime)injectionTime;
- (BOOL)isForMainFrameOnly;
- (WKContentWorld*)webshellContentWorld;
@end

@interface WKUserContentController (WebshellDouble)
- (NSArray*)userScripts;
// The handler registered under the name in the world, or nil.
- (id)webshellHandlerNamed:(NSString*)name inWorld:(WKContentWorld*)world;
@end

@interface WKWebViewConfiguration (WebshellDouble)
- (id<WKURLSchemeHandler>)urlSchemeHandlerForURLScheme:(NSString*)scheme;
@end

// What -[WKWebView printOperationWithPrintInfo:] hands out: it records how
// it was run and ends when the test says, as the user closing the panel.
@interface WebshellPrintOperationDouble : NSObject {
 @private
  NSView* view_;
  id delegate_;
  SEL didRun_;
  void* contextInfo_;
  NSWindow* window_;
  bool ran_;
}
- (instancetype)initWithView:(NSView*)view;
- (NSView*)view;
- (void)setShowsPrintPanel:(BOOL)shows;
- (void)setShowsProgressPanel:(BOOL)shows;
- (void)runOperationModalForWindow:(NSWindow*)window
                          delegate:(id)delegate
                    didRunSelector:(SEL)selector
                       contextInfo:(void*)contextInfo;
// The window it ran as a sheet on; nil until run.
- (NSWindow*)webshellWindow;
// The panel goes: the delegate hears of it.
- (void)webshellFinish;
@end

@interface WKWebView (WebshellDouble)
// The web view's own record of its address, as after a navigation.
- (void)webshellSetURL:(NSURL*)url;
- (NSURLRequest*)webshellLoadedRequest;
// How often inspectable was set to YES, and to NO.
- (int)webshellInspectableSetCount;
// Whether it became its window's first responder while the window was not
// yet shown: set so by the backend, not picked by GNUstep, which does that
// when a window becomes key (macOS leaves the window itself there).
- (BOOL)webshellBecameFirstResponderBeforeShown;
// How often the page was reloaded.
- (int)webshellReloads;
// The print operations handed out, oldest first.
- (NSArray*)webshellPrintOperations;
@end

@interface WebshellSchemeHandler (WebshellDouble)
// Tasks started and neither answered in full nor stopped: what the handler
// still holds.
- (NSUInteger)liveTaskCount;
@end

// One request under a custom scheme, answered by the handler under test.
@interface WebshellSchemeTaskDouble : NSObject <WKURLSchemeTask> {
 @private
  NSURLRequest* request_;
  std::vector<std::string> events_;
  std::vector<std::string> violations_;
  NSHTTPURLResponse* response_;
  NSMutableData* data_;
  NSData* lastData_;
  bool stopped_;
  std::string duringEvent_;
  std::function<void()> duringAction_;
}
- (instancetype)initWithAddress:(NSString*)address;
// What the handler sent, in order: "response", "data", "finish", "fail".
- (const std::vector<std::string>&)events;
// Calls WebKit would have thrown for: after a stop, or out of order.
- (const std::vector<std::string>&)violations;
- (NSHTTPURLResponse*)response;
// Everything received, and the last object handed over as it was.
- (NSData*)data;
- (NSData*)lastData;
// Stops the task as WebKit does: from now on it takes no calls, and the
// handler is told.
- (void)stopWithHandler:(id<WKURLSchemeHandler>)handler;
// Runs once, inside the named call ("response" or "data"), after recording it.
- (void)setDuring:(NSString*)event run:(std::function<void()>)action;
@end
