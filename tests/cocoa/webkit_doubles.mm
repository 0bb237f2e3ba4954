// The WebKit stand-ins (webkit_doubles.h). Built only for the GNUstep run
// build, without ARC: what they keep, they retain, and they never let go.
// The declared classes have no room for state (the GCC runtime takes
// instance variables only from the declaration), so each keeps its state in
// a table by object, reset by every initializer.

#include "webkit_doubles.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

template <class State>
State& stateOf(id object) {
  static std::map<const void*, State> states;
  return states[(__bridge const void*)object];
}

template <class State>
void resetState(id object) {
  stateOf<State>(object) = State{};
}

id kept(id object) { return [object retain]; }

struct OriginState {
  NSString* protocol = @"";
  NSString* host = @"";
  NSInteger port = 0;
};

struct FrameState {
  BOOL mainFrame = YES;
  NSURLRequest* request = nil;
  WKSecurityOrigin* origin = nil;
};

struct WorldState {
  NSString* name = nil;
};

struct MessageState {
  id body = nil;
  NSString* name = nil;
  WKFrameInfo* frame = nil;
};

struct ActionState {
  NSURLRequest* request = nil;
  WKFrameInfo* target = nil;
  WKFrameInfo* source = nil;
};

struct ScriptState {
  NSString* source = nil;
  WKUserScriptInjectionTime time = WKUserScriptInjectionTimeAtDocumentEnd;
  BOOL mainFrameOnly = NO;
  WKContentWorld* world = nil;
};

struct Registered {
  NSString* name;
  WKContentWorld* world;
  id handler;
};

struct ControllerState {
  NSMutableArray* scripts = nil;
  std::vector<Registered> handlers;
};

struct PreferencesState {
  BOOL allowsContentJavaScript = YES;
};

struct ConfigurationState {
  WKUserContentController* content = nil;
  WKWebsiteDataStore* store = nil;
  WKWebpagePreferences* preferences = nil;
  std::map<std::string, id> schemeHandlers;
};

struct WebViewState {
  WKWebViewConfiguration* configuration = nil;
  id navigationDelegate = nil;
  NSURL* url = nil;
  NSURLRequest* loaded = nil;
  NSString* userAgent = nil;
  BOOL firstResponderBeforeShown = NO;
  int inspectableSets = 0;
  BOOL inspectable = NO;
  CGFloat zoom = 1;
  int reloads = 0;
  NSMutableArray* prints = nil;
};

// The schemes WebKit serves itself, of those a test could name.
bool servedByWebKit(NSString* scheme) {
  for (NSString* s in @[ @"http", @"https", @"file", @"about", @"data", @"blob", @"javascript", @"ws", @"wss" ]) {
    if ([[scheme lowercaseString] isEqualToString:s]) return true;
  }
  return false;
}

}  // namespace

@implementation WKSecurityOrigin

+ (WKSecurityOrigin*)webshellOriginWithProtocol:(NSString*)protocol host:(NSString*)host port:(NSInteger)port {
  WKSecurityOrigin* origin = [[[WKSecurityOrigin alloc] init] autorelease];
  OriginState& state = stateOf<OriginState>(origin);
  state.protocol = kept(protocol);
  state.host = kept(host);
  state.port = port;
  return origin;
}

- (instancetype)init {
  self = [super init];
  resetState<OriginState>(self);
  return self;
}

- (NSString*)protocol {
  return stateOf<OriginState>(self).protocol;
}

- (NSString*)host {
  return stateOf<OriginState>(self).host;
}

- (NSInteger)port {
  return stateOf<OriginState>(self).port;
}

@end

@implementation WKFrameInfo

+ (WKFrameInfo*)webshellFrameWithMainFrame:(BOOL)mainFrame address:(NSString*)address {
  WKFrameInfo* frame = [[[WKFrameInfo alloc] init] autorelease];
  stateOf<FrameState>(frame).mainFrame = mainFrame;
  stateOf<FrameState>(frame).request = kept([NSURLRequest requestWithURL:[NSURL URLWithString:address]]);
  return frame;
}

- (instancetype)init {
  self = [super init];
  resetState<FrameState>(self);
  return self;
}

- (BOOL)isMainFrame {
  return stateOf<FrameState>(self).mainFrame;
}

- (NSURLRequest*)request {
  return stateOf<FrameState>(self).request;
}

+ (WKFrameInfo*)webshellSubFrameAt:(NSString*)address origin:(WKSecurityOrigin*)origin {
  WKFrameInfo* frame = [self webshellFrameWithMainFrame:NO address:address];
  stateOf<FrameState>(frame).origin = kept(origin);
  return frame;
}

- (WKSecurityOrigin*)securityOrigin {
  WKSecurityOrigin* origin = stateOf<FrameState>(self).origin;
  return origin ? origin : [[[WKSecurityOrigin alloc] init] autorelease];
}

- (id)copyWithZone:(NSZone*)zone {
  (void)zone;
  return [self retain];
}

@end

@implementation WKContentWorld

+ (WKContentWorld*)worldNamed:(NSString*)name {
  static NSMutableDictionary* worlds = [[NSMutableDictionary alloc] init];
  WKContentWorld* world = [worlds objectForKey:name];
  if (!world) {
    world = [[WKContentWorld alloc] init];
    stateOf<WorldState>(world).name = kept(name);
    [worlds setObject:world forKey:name];
  }
  return world;
}

+ (WKContentWorld*)pageWorld {
  return [self worldNamed:@"(page)"];
}

+ (WKContentWorld*)defaultClientWorld {
  return [self worldNamed:@"(default client)"];
}

+ (WKContentWorld*)worldWithName:(NSString*)name {
  return [self worldNamed:name];
}

@end

@implementation WKScriptMessage

+ (WKScriptMessage*)webshellMessageWithBody:(id)body name:(NSString*)name frameAddress:(NSString*)address {
  WKScriptMessage* message = [[[WKScriptMessage alloc] init] autorelease];
  MessageState& state = stateOf<MessageState>(message);
  state.body = kept(body);
  state.name = kept(name);
  state.frame = kept([WKFrameInfo webshellFrameWithMainFrame:YES address:address]);
  return message;
}

+ (WKScriptMessage*)webshellMessageWithBody:(id)body name:(NSString*)name frame:(WKFrameInfo*)frame {
  WKScriptMessage* message = [self webshellMessageWithBody:body name:name frameAddress:@"about:blank"];
  stateOf<MessageState>(message).frame = kept(frame);
  return message;
}

- (instancetype)init {
  self = [super init];
  resetState<MessageState>(self);
  return self;
}

- (id)body {
  return stateOf<MessageState>(self).body;
}

- (WKWebView*)webView {
  return nil;
}

- (WKFrameInfo*)frameInfo {
  return stateOf<MessageState>(self).frame;
}

- (NSString*)name {
  return stateOf<MessageState>(self).name;
}

- (WKContentWorld*)world {
  return [WKContentWorld pageWorld];
}

@end

@implementation WKNavigationAction

+ (WKNavigationAction*)webshellActionTo:(NSString*)address targetMainFrame:(int)targetMainFrame {
  WKNavigationAction* action = [[[WKNavigationAction alloc] init] autorelease];
  ActionState& state = stateOf<ActionState>(action);
  state.request = kept([NSURLRequest requestWithURL:[NSURL URLWithString:address]]);
  state.source = kept([WKFrameInfo webshellFrameWithMainFrame:YES address:@"webshell://localhost/"]);
  if (targetMainFrame >= 0) {
    state.target = kept([WKFrameInfo webshellFrameWithMainFrame:targetMainFrame == 1 ? YES : NO address:address]);
  }
  return action;
}

- (instancetype)init {
  self = [super init];
  resetState<ActionState>(self);
  return self;
}

- (WKFrameInfo*)sourceFrame {
  return stateOf<ActionState>(self).source;
}

- (WKFrameInfo*)targetFrame {
  return stateOf<ActionState>(self).target;
}

- (NSURLRequest*)request {
  return stateOf<ActionState>(self).request;
}

@end

@implementation WKUserScript

- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly {
  return [self initWithSource:source
                injectionTime:injectionTime
             forMainFrameOnly:forMainFrameOnly
               inContentWorld:[WKContentWorld pageWorld]];
}

- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly
                inContentWorld:(WKContentWorld*)contentWorld {
  self = [super init];
  resetState<ScriptState>(self);
  ScriptState& state = stateOf<ScriptState>(self);
  state.source = [source copy];
  state.time = injectionTime;
  state.mainFrameOnly = forMainFrameOnly;
  state.world = kept(contentWorld);
  return self;
}

- (NSString*)source {
  return stateOf<ScriptState>(self).source;
}

- (WKUserScriptInjectionTime)injectionTime {
  return stateOf<ScriptState>(self).time;
}

- (BOOL)isForMainFrameOnly {
  return stateOf<ScriptState>(self).mainFrameOnly;
}

- (WKContentWorld*)webshellContentWorld {
  return stateOf<ScriptState>(self).world;
}

@end

@implementation WKUserContentController

- (instancetype)init {
  self = [super init];
  resetState<ControllerState>(self);
  stateOf<ControllerState>(self).scripts = [[NSMutableArray alloc] init];
  return self;
}

- (void)addUserScript:(WKUserScript*)userScript {
  [stateOf<ControllerState>(self).scripts addObject:userScript];
}

- (void)addScriptMessageHandlerWithReply:(id<WKScriptMessageHandlerWithReply>)handler
                            contentWorld:(WKContentWorld*)contentWorld
                                    name:(NSString*)name {
  auto& handlers = stateOf<ControllerState>(self).handlers;
  for (const Registered& r : handlers) {
    if (r.world == contentWorld && [r.name isEqualToString:name]) {
      [NSException raise:NSInvalidArgumentException format:@"a handler named %@ exists in that world", name];
    }
  }
  handlers.push_back(Registered{[name copy], kept(contentWorld), kept(handler)});
}

- (void)removeScriptMessageHandlerForName:(NSString*)name contentWorld:(WKContentWorld*)contentWorld {
  auto& handlers = stateOf<ControllerState>(self).handlers;
  std::erase_if(handlers,
                [&](const Registered& r) { return r.world == contentWorld && [r.name isEqualToString:name]; });
}

- (NSArray*)userScripts {
  return stateOf<ControllerState>(self).scripts;
}

- (id)webshellHandlerNamed:(NSString*)name inWorld:(WKContentWorld*)world {
  for (const Registered& r : stateOf<ControllerState>(self).handlers) {
    if (r.world == world && [r.name isEqualToString:name]) return r.handler;
  }
  return nil;
}

@end

@implementation WKWebsiteDataStore

+ (WKWebsiteDataStore*)defaultDataStore {
  static WKWebsiteDataStore* store = [[WKWebsiteDataStore alloc] init];
  return store;
}

+ (WKWebsiteDataStore*)nonPersistentDataStore {
  return [[[WKWebsiteDataStore alloc] init] autorelease];
}

+ (WKWebsiteDataStore*)dataStoreForIdentifier:(NSUUID*)identifier {
  (void)identifier;
  return [[[WKWebsiteDataStore alloc] init] autorelease];
}

@end

@implementation WKWebpagePreferences

- (instancetype)init {
  self = [super init];
  resetState<PreferencesState>(self);
  return self;
}

- (BOOL)allowsContentJavaScript {
  return stateOf<PreferencesState>(self).allowsContentJavaScript;
}

- (void)setAllowsContentJavaScript:(BOOL)allows {
  stateOf<PreferencesState>(self).allowsContentJavaScript = allows;
}

@end

@implementation WKWebViewConfiguration

- (instancetype)init {
  self = [super init];
  resetState<ConfigurationState>(self);
  ConfigurationState& state = stateOf<ConfigurationState>(self);
  state.content = [[WKUserContentController alloc] init];
  state.store = kept([WKWebsiteDataStore defaultDataStore]);
  state.preferences = [[WKWebpagePreferences alloc] init];
  return self;
}

// As WebKit's: the objects it refers to are shared, the scheme table is not.
- (id)copyWithZone:(NSZone*)zone {
  (void)zone;
  WKWebViewConfiguration* copy = [[WKWebViewConfiguration alloc] init];
  stateOf<ConfigurationState>(copy) = stateOf<ConfigurationState>(self);
  return copy;
}

- (WKUserContentController*)userContentController {
  return stateOf<ConfigurationState>(self).content;
}

- (void)setUserContentController:(WKUserContentController*)controller {
  stateOf<ConfigurationState>(self).content = kept(controller);
}

- (WKWebsiteDataStore*)websiteDataStore {
  return stateOf<ConfigurationState>(self).store;
}

- (void)setWebsiteDataStore:(WKWebsiteDataStore*)store {
  stateOf<ConfigurationState>(self).store = kept(store);
}

- (WKWebpagePreferences*)defaultWebpagePreferences {
  return stateOf<ConfigurationState>(self).preferences;
}

- (void)setDefaultWebpagePreferences:(WKWebpagePreferences*)preferences {
  stateOf<ConfigurationState>(self).preferences = kept(preferences);
}

- (void)setURLSchemeHandler:(id<WKURLSchemeHandler>)handler forURLScheme:(NSString*)scheme {
  if (servedByWebKit(scheme)) {
    [NSException raise:NSInvalidArgumentException format:@"'%@' is a URL scheme that WebKit handles natively", scheme];
  }
  auto& handlers = stateOf<ConfigurationState>(self).schemeHandlers;
  const std::string key = [[scheme lowercaseString] UTF8String];
  if (handlers.count(key)) [NSException raise:NSInvalidArgumentException format:@"'%@' has a handler", scheme];
  handlers[key] = kept(handler);
}

- (id<WKURLSchemeHandler>)urlSchemeHandlerForURLScheme:(NSString*)scheme {
  auto& handlers = stateOf<ConfigurationState>(self).schemeHandlers;
  auto it = handlers.find([[scheme lowercaseString] UTF8String]);
  return it == handlers.end() ? nil : it->second;
}

@end

@implementation WKWebView

+ (BOOL)handlesURLScheme:(NSString*)urlScheme {
  return servedByWebKit(urlScheme) ? YES : NO;
}

- (instancetype)initWithFrame:(NSRect)frame configuration:(WKWebViewConfiguration*)configuration {
  self = [super initWithFrame:frame];
  resetState<WebViewState>(self);
  stateOf<WebViewState>(self).configuration = [configuration copy];
  return self;
}

- (instancetype)initWithFrame:(NSRect)frame {
  return [self initWithFrame:frame configuration:[[[WKWebViewConfiguration alloc] init] autorelease]];
}

- (instancetype)initWithCoder:(NSCoder*)coder {
  (void)coder;
  return [self initWithFrame:NSZeroRect];
}

// As WebKit's: the page takes the keyboard.
- (BOOL)acceptsFirstResponder {
  return YES;
}

- (BOOL)becomeFirstResponder {
  if (![[self window] isVisible]) stateOf<WebViewState>(self).firstResponderBeforeShown = YES;
  return [super becomeFirstResponder];
}

- (BOOL)webshellBecameFirstResponderBeforeShown {
  return stateOf<WebViewState>(self).firstResponderBeforeShown;
}

- (WKWebViewConfiguration*)configuration {
  return [[stateOf<WebViewState>(self).configuration copy] autorelease];
}

- (id<WKNavigationDelegate>)navigationDelegate {
  return stateOf<WebViewState>(self).navigationDelegate;
}

// Weak, as WebKit's.
- (void)setNavigationDelegate:(id<WKNavigationDelegate>)delegate {
  stateOf<WebViewState>(self).navigationDelegate = delegate;
}

- (NSURL*)URL {
  return stateOf<WebViewState>(self).url;
}

- (void)webshellSetURL:(NSURL*)url {
  stateOf<WebViewState>(self).url = kept(url);
}

- (NSString*)customUserAgent {
  return stateOf<WebViewState>(self).userAgent;
}

- (void)setCustomUserAgent:(NSString*)agent {
  stateOf<WebViewState>(self).userAgent = [agent copy];
}

- (WKNavigation*)loadRequest:(NSURLRequest*)request {
  WebViewState& state = stateOf<WebViewState>(self);
  state.loaded = kept(request);
  state.url = kept([request URL]);
  return nil;
}

- (WKNavigation*)reload {
  ++stateOf<WebViewState>(self).reloads;
  return nil;
}

- (int)webshellReloads {
  return stateOf<WebViewState>(self).reloads;
}

- (NSURLRequest*)webshellLoadedRequest {
  return stateOf<WebViewState>(self).loaded;
}

- (BOOL)isInspectable {
  return stateOf<WebViewState>(self).inspectable;
}

- (void)setInspectable:(BOOL)inspectable {
  ++stateOf<WebViewState>(self).inspectableSets;
  stateOf<WebViewState>(self).inspectable = inspectable;
}

- (int)webshellInspectableSetCount {
  return stateOf<WebViewState>(self).inspectableSets;
}

- (CGFloat)pageZoom {
  return stateOf<WebViewState>(self).zoom;
}

- (void)setPageZoom:(CGFloat)zoom {
  stateOf<WebViewState>(self).zoom = zoom;
}

- (NSPrintOperation*)printOperationWithPrintInfo:(NSPrintInfo*)printInfo {
  (void)printInfo;
  WebViewState& state = stateOf<WebViewState>(self);
  if (!state.prints) state.prints = [[NSMutableArray alloc] init];
  WebshellPrintOperationDouble* operation = [[WebshellPrintOperationDouble alloc] initWithView:self];
  [state.prints addObject:operation];
  // Answers every message the backend sends an operation.
  return (NSPrintOperation*)operation;
}

- (NSArray*)webshellPrintOperations {
  NSArray* prints = stateOf<WebViewState>(self).prints;
  return prints ? prints : [NSArray array];
}

@end

@implementation WebshellPrintOperationDouble

- (instancetype)initWithView:(NSView*)view {
  self = [super init];
  if (self) {
    view_ = view;
    delegate_ = nil;
    didRun_ = nullptr;
    contextInfo_ = nullptr;
    window_ = nil;
    ran_ = false;
  }
  return self;
}

- (NSView*)view {
  return view_;
}

- (void)setShowsPrintPanel:(BOOL)shows {
  (void)shows;
}

- (void)setShowsProgressPanel:(BOOL)shows {
  (void)shows;
}

- (void)runOperationModalForWindow:(NSWindow*)window
                          delegate:(id)delegate
                    didRunSelector:(SEL)selector
                       contextInfo:(void*)contextInfo {
  window_ = kept(window);
  delegate_ = kept(delegate);
  didRun_ = selector;
  contextInfo_ = contextInfo;
}

- (NSWindow*)webshellWindow {
  return window_;
}

- (void)webshellFinish {
  if (!delegate_ || !didRun_ || ran_) return;
  ran_ = true;
  using DidRun = void (*)(id, SEL, id, BOOL, void*);
  IMP method = [delegate_ methodForSelector:didRun_];
  reinterpret_cast<DidRun>(reinterpret_cast<void (*)()>(method))(delegate_, didRun_, self, YES, contextInfo_);
}

@end

@implementation WebshellSchemeTaskDouble

- (instancetype)initWithAddress:(NSString*)address {
  self = [super init];
  if (self) {
    request_ = kept([NSURLRequest requestWithURL:[NSURL URLWithString:address]]);
    data_ = [[NSMutableData alloc] init];
    response_ = nil;
    lastData_ = nil;
    stopped_ = false;
  }
  return self;
}

- (NSURLRequest*)request {
  return request_;
}

// The handler under test reads no web view.
- (WKWebView*)webView {
  return nil;
}

- (const std::vector<std::string>&)events {
  return events_;
}

- (const std::vector<std::string>&)violations {
  return violations_;
}

- (NSHTTPURLResponse*)response {
  return response_;
}

- (NSData*)data {
  return data_;
}

- (NSData*)lastData {
  return lastData_;
}

- (void)stopWithHandler:(id<WKURLSchemeHandler>)handler {
  stopped_ = true;
  [handler webView:[self webView] stopURLSchemeTask:self];
}

- (void)setDuring:(NSString*)event run:(std::function<void()>)action {
  duringEvent_ = [event UTF8String];
  duringAction_ = std::move(action);
}

// Records the call, or the violation WebKit would throw for.
- (bool)take:(const std::string&)event {
  const bool ended = !events_.empty() && (events_.back() == "finish" || events_.back() == "fail");
  const bool needsResponse = event == "data" || event == "finish";
  const bool hasResponse = std::find(events_.begin(), events_.end(), "response") != events_.end();
  if (stopped_) {
    violations_.push_back(event + " after the task was stopped");
    return false;
  }
  if (ended || (needsResponse && !hasResponse) || (event == "response" && hasResponse)) {
    violations_.push_back(event + " out of order");
    return false;
  }
  events_.push_back(event);
  return true;
}

- (void)runDuring:(const std::string&)event {
  if (duringEvent_ != event || !duringAction_) return;
  auto action = std::move(duringAction_);
  duringAction_ = nullptr;
  action();
}

- (void)didReceiveResponse:(NSURLResponse*)response {
  if (![self take:"response"]) return;
  response_ = kept(response);
  [self runDuring:"response"];
}

- (void)didReceiveData:(NSData*)data {
  if (![self take:"data"]) return;
  [data_ appendData:data];
  lastData_ = kept(data);
  [self runDuring:"data"];
}

- (void)didFinish {
  [self take:"finish"];
}

- (void)didFailWithError:(NSError*)error {
  (void)error;
  [self take:"fail"];
}

@end

@implementation WebshellSchemeHandler (WebshellDouble)

- (NSUInteger)liveTaskCount {
  return [live_ count];
}

@end
