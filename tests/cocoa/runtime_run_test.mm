// The AppKit backend's runtime under the real core, with the product's own
// context, run against GNUstep under Xvfb; only WebKit is stood in for
// (webkit_doubles.h). The checks run in the set-up hook, once the core has
// made the window "main" through the runtime, with the loop running; then
// the application ends the way the command line names:
//   --end=quit   Quit through the menu: terminate:, the delegate, the core
//   --end=close  the core closes the only window, and the last window's
//                close ends the application
// Either way the core tells its facilities, and the process ends with 0. A
// facility of the test's own prints how many windows were left then.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "cocoa/cocoa_bridge.h"
#include "cocoa/cocoa_navigation.h"
#include "cocoa/cocoa_scheme.h"
#include "context/app_context.hpp"
#include "core/bridge/bridge_host.hpp"
#include "core/runtime.hpp"
#include "core/window/window_gate.hpp"
#include "core/window/window_registry.hpp"
#include "run_loop.h"
#include "webkit_doubles.h"
#include "webshell/app.hpp"
#include "webshell/backend.hpp"
#include "webshell/bridge.hpp"

namespace webshell::cocoa {
namespace {

// Set by the set-up hook before the checks run.
std::optional<AppHandle> app;
// The runtime the platform's factory made for the app, kept as it was handed
// to the builder.
Runtime* made = nullptr;
// The bridge's message limit for this run, small so that a message past it
// is cheap to make.
constexpr std::size_t kTestMessageBytes = std::size_t{1} << 20;

using runloop::spinUntil;
using runloop::text;

NSWindow* mainWindow() {
  for (NSWindow* w in [NSApp windows]) {
    if ([[w contentView] isKindOfClass:[WKWebView class]]) return w;
  }
  return nil;
}

WKWebView* mainWebView() { return (WKWebView*)[mainWindow() contentView]; }

NSSize contentSize(NSWindow* w) { return [w contentRectForFrameRect:[w frame]].size; }

// The bridge key, read where pages get it: the bridge script's settings.
std::string bridgeKey() {
  WKUserScript* bridge = [[[[mainWebView() configuration] userContentController] userScripts] objectAtIndex:0];
  std::smatch found;
  const std::string source = text([bridge source]);
  if (!std::regex_search(source, found, std::regex("\"key\":\"([0-9a-f]{32})\""))) return {};
  return found[1];
}

id<WKScriptMessageHandlerWithReply> bridgeHandler() {
  return [[[mainWebView() configuration] userContentController] webshellHandlerNamed:@"webshell"
                                                                             inWorld:[WKContentWorld pageWorld]];
}

struct Answer {
  bool answered = false;
  id reply = nil;
  std::string error;  // decoded as the bridge script decodes it
};

// A refusal goes to WebKit as a JSON string; anything else shows as itself.
std::string decodedRefusal(NSString* message) {
  if (!message) return {};
  const std::string wire = toStdString(message);
  auto decoded = nlohmann::json::parse(wire, nullptr, false);
  return decoded.is_string() ? decoded.get<std::string>() : "not a JSON string: " + wire;
}

// Posts a message as a page would (from the top frame, or from the frame
// given), with WebKit's part in holding the reply block: its own reference
// goes after the call. The token tells when the block is released.
void post(const std::string& body, Answer* answer, std::weak_ptr<int>* released = nullptr, WKFrameInfo* frame = nil) {
  auto token = std::make_shared<int>(0);
  if (released) *released = token;
  void (^block)(id, NSString*) = Block_copy(^(id reply, NSString* errorMessage) {
    (void)token;
    answer->answered = true;
    answer->reply = [reply retain];
    answer->error = decodedRefusal(errorMessage);
  });
  [bridgeHandler() userContentController:[[mainWebView() configuration] userContentController]
                 didReceiveScriptMessage:frame ? [WKScriptMessage webshellMessageWithBody:toNSString(body)
                                                                                     name:@"webshell"
                                                                                    frame:frame]
                                               : [WKScriptMessage webshellMessageWithBody:toNSString(body)
                                                                                     name:@"webshell"
                                                                             frameAddress:@"webshell://localhost/"]
                            replyHandler:block];
  Block_release(block);
}

std::string request(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
  return bridgeKey() + "\n" + nlohmann::json{{"command", command}, {"args", args}}.dump();
}

// Shows the page at the address in the main web view for the duration.
class PageAt {
 public:
  explicit PageAt(NSString* address) : before_([[mainWebView() URL] retain]) {
    [mainWebView() webshellSetURL:[NSURL URLWithString:address]];
  }
  ~PageAt() { [mainWebView() webshellSetURL:before_]; }

 private:
  NSURL* before_;
};

TEST(Runtime, TheCoreMadeTheMainWindowThroughTheRuntime) {
  NSWindow* w = mainWindow();
  ASSERT_NE(w, nil);
  EXPECT_EQ(text([w title]), "Ferroglen OS");
  EXPECT_EQ(contentSize(w).width, 1280);
  EXPECT_EQ(contentSize(w).height, 800);
  EXPECT_EQ([w contentMinSize].width, 1024);
  EXPECT_EQ([w contentMinSize].height, 640);
  EXPECT_TRUE([w isVisible]);
  EXPECT_EQ([w styleMask], NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable |
                               NSWindowStyleMaskResizable);
  EXPECT_TRUE([w canBecomeKeyWindow]);
  WKWebView* view = mainWebView();
  EXPECT_EQ(text([[[view webshellLoadedRequest] URL] absoluteString]), "webshell://localhost");
  EXPECT_TRUE([[view navigationDelegate] isKindOfClass:[WebshellNavigationDelegate class]]);
  EXPECT_EQ([view webshellInspectableSetCount], 0) << "the product asks for no inspector";
  EXPECT_EQ(app->windowLabels(), std::vector<std::string>{"main"});
}

// Before any test moves the focus: editing actions travel the responder
// chain from the first responder, which must be the page from the start.
TEST(Runtime, AtLaunchTheWebViewIsFirstResponderAndTabsAreOff) {
  EXPECT_EQ([mainWindow() firstResponder], mainWebView());
  EXPECT_TRUE([mainWebView() webshellBecameFirstResponderBeforeShown]) << "the backend's choice, not GNUstep's";
  // GNUstep has no window tabs: the compat header records the switch.
  EXPECT_FALSE([NSWindow allowsAutomaticWindowTabbing]);
}

TEST(Runtime, TheWebViewIsConfiguredForThePrivateSchemeTheScriptsAndTheBridge) {
  WKWebViewConfiguration* configuration = [mainWebView() configuration];
  NSArray* scripts = [[configuration userContentController] userScripts];
  ASSERT_GT([scripts count], 0U);
  for (WKUserScript* script in scripts) {
    EXPECT_EQ([script injectionTime], WKUserScriptInjectionTimeAtDocumentStart);
    EXPECT_TRUE([script isForMainFrameOnly]);
    EXPECT_EQ([script webshellContentWorld], [WKContentWorld pageWorld]);
  }
  EXPECT_EQ(bridgeKey().size(), 32U) << "the bridge script comes first, with its key";
  EXPECT_TRUE([(id)bridgeHandler() isKindOfClass:[WebshellBridgeHandler class]]);
  EXPECT_TRUE(
      [(id)[configuration urlSchemeHandlerForURLScheme:@"webshell"] isKindOfClass:[WebshellSchemeHandler class]]);
  EXPECT_EQ([configuration websiteDataStore], [WKWebsiteDataStore defaultDataStore]);
  EXPECT_TRUE([[configuration defaultWebpagePreferences] allowsContentJavaScript]);
}

TEST(Runtime, ThePrivateSchemeServesTheCompiledInPage) {
  id<WKURLSchemeHandler> handler = [[mainWebView() configuration] urlSchemeHandlerForURLScheme:@"webshell"];
  WebshellSchemeTaskDouble* task = [[WebshellSchemeTaskDouble alloc] initWithAddress:@"webshell://localhost"];
  [handler webView:mainWebView() startURLSchemeTask:task];
  EXPECT_EQ([task events], (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ([[task response] statusCode], 200);
  EXPECT_EQ(text([[[task response] allHeaderFields] objectForKey:@"Content-Type"]), "text/html");
  auto page = ferroglen::webAssetTable().lookup("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ([[task lastData] bytes], static_cast<const void*>(page->data()));
  EXPECT_NE(text([[NSString alloc] initWithData:[task data] encoding:NSUTF8StringEncoding]).find("Ferroglen OS"),
            std::string::npos);
}

TEST(Runtime, BridgeRequestsGetTheCoresAnswers) {
  struct Case {
    NSString* page;
    std::string body;
    std::optional<std::string> refusal;  // nullopt: a value
  };
  const std::string big(kTestMessageBytes, ' ');
  std::string deep = "1";
  for (std::size_t i = 0; i < kMaxBridgeNesting + 1; ++i) deep = "[" + deep + "]";
  const Case cases[] = {
      {@"webshell://localhost/", request("echo", {{"n", 1}, {"s", "caf\xc3\xa9"}}), std::nullopt},
      {@"webshell://localhost/", request("window:set_title", {{"title", "x"}}), notAllowedText("window:set_title")},
      {@"webshell://localhost/", request("shell:open", {{"path", "https://example.com"}}),
       notAllowedText("shell:open")},
      {@"webshell://localhost/", request("greet"), notFoundText("greet")},
      {@"webshell://localhost/", request(std::string("window:set_title\0x", 18)),
       notAllowedText(std::string("window:set_title\0x", 18))},
      {@"https://example.com/", request("echo"), notAllowedText("echo")},
      {@"webshell://localhost/", bridgeKey() + "\n{\"args\":{}}", "Invalid bridge message: missing \"command\""},
      {@"webshell://localhost/", bridgeKey() + "\n{\"command\":\"echo\",\"args\":\"" + big + "\"}",
       "Invalid bridge message: larger than 1048576 bytes"},
      {@"webshell://localhost/", bridgeKey() + "\n{\"command\":\"echo\",\"args\":{\"d\":" + deep + "}}",
       "Invalid bridge message: nested deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.page) + " " + c.body.substr(0, 80));
    PageAt page(c.page);
    Answer answer;
    post(c.body, &answer);
    ASSERT_TRUE(spinUntil([&] { return answer.answered; }));
    if (c.refusal) {
      EXPECT_EQ(answer.reply, nil);
      EXPECT_EQ(answer.error, *c.refusal);
    } else {
      EXPECT_TRUE(answer.error.empty()) << answer.error;
      // The value's JSON text, which the bridge script parses in the page.
      ASSERT_TRUE([answer.reply isKindOfClass:[NSString class]]);
      EXPECT_EQ(text(answer.reply), "{\"n\":1,\"s\":\"caf\xc3\xa9\"}");
    }
  }
}

// A frame inside the own page is judged by its own origin: a remote one
// gets what remote content gets, an own one what the page gets.
TEST(Runtime, ASubFramesRequestIsJudgedByTheCoreWithTheFramesOrigin) {
  struct Case {
    NSString* frame;
    NSString* scheme;
    NSString* host;
    std::string refusal;
  };
  const Case cases[] = {
      {@"https://ads.example/f", @"https", @"ads.example", notAllowedText("greet")},
      {@"webshell://localhost/inner.html", @"webshell", @"localhost", notFoundText("greet")},
      {@"webshell://localhost/inner.html", @"", @"", notAllowedText("greet")},  // sandboxed
  };
  PageAt page(@"webshell://localhost/");
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.frame));
    WKSecurityOrigin* origin = [WKSecurityOrigin webshellOriginWithProtocol:c.scheme host:c.host port:0];
    Answer answer;
    post(request("greet"), &answer, nullptr, [WKFrameInfo webshellSubFrameAt:c.frame origin:origin]);
    ASSERT_TRUE(spinUntil([&] { return answer.answered; }));
    EXPECT_EQ(answer.error, c.refusal);
  }
}

// The core holds a dropped request's responder, so that the page's request
// stays pending, up to a bound; the oldest beyond it is released, and WebKit
// settles a reply block released uncalled by rejecting the page's promise.
TEST(Runtime, AWrongKeyIsDroppedHeldUnansweredAndReleasedPastTheCoresBound) {
  const std::string bodies[] = {
      std::string(32, '0') + "\n{\"command\":\"echo\",\"args\":{}}",
      "{\"command\":\"echo\",\"args\":{}}",
      "",
  };
  Answer first;
  std::weak_ptr<int> released;
  post(bodies[0], &first, &released);
  EXPECT_FALSE(released.expired()) << "held: the page's request stays pending";
  std::vector<Answer> later(BridgeHost::kMaxUnanswered);
  for (std::size_t i = 0; i < later.size(); ++i) post(bodies[i % 3], &later[i]);
  EXPECT_TRUE(released.expired()) << "let go of, uncalled";
  EXPECT_FALSE(first.answered);
  EXPECT_TRUE(std::none_of(later.begin(), later.end(), [](const Answer& a) { return a.answered; }));
}

TEST(Runtime, NavigationDecisionsComeFromTheCore) {
  id<WKNavigationDelegate> delegate = [mainWebView() navigationDelegate];
  for (NSString* address : @[ @"file:///etc/passwd", @"https://example.com/" ]) {
    __block std::optional<WKNavigationActionPolicy> decided;
    [delegate webView:mainWebView()
        decidePolicyForNavigationAction:[WKNavigationAction webshellActionTo:address targetMainFrame:1]
                        decisionHandler:^(WKNavigationActionPolicy policy) {
                          decided = policy;
                        }];
    ASSERT_TRUE(decided);
    EXPECT_EQ(*decided, [address hasPrefix:@"file:"] ? WKNavigationActionPolicyCancel : WKNavigationActionPolicyAllow);
  }
}

TEST(Runtime, WindowOperationsOfTheCoreReachTheWindow) {
  auto window = app->getWebviewWindow("main");
  ASSERT_TRUE(window);
  NSWindow* w = mainWindow();
  ASSERT_TRUE(window->setTitle("Renamed"));
  ASSERT_TRUE(window->setSize({1100, 700}));
  ASSERT_TRUE(window->setMinSize(std::nullopt));
  EXPECT_EQ(text([w title]), "Renamed");
  EXPECT_EQ(contentSize(w).width, 1100);
  EXPECT_EQ(contentSize(w).height, 700);
  EXPECT_EQ([w contentMinSize].width, 0);
  ASSERT_TRUE(window->setTitle("Ferroglen OS"));
  ASSERT_TRUE(window->setMinSize(LogicalSize{1024, 640}));
  ASSERT_TRUE(window->setSize({1280, 800}));
}

// The runtime the core was given, for the calls that only the core's groups make.
Runtime& runtime() { return *made; }

WindowState stateNow() {
  auto state = runtime().windowState("main");
  if (!state) throw std::runtime_error(state.error().message);
  return state.value();
}

Result<void> change(const WindowChange& c) { return runtime().changeWindow("main", c); }

TEST(Runtime, TheWindowsStateIsReadBackInTheCoresCoordinates) {
  NSWindow* w = mainWindow();
  const WindowState s = stateNow();
  EXPECT_EQ(s.title, "Ferroglen OS");
  EXPECT_EQ(s.innerSize, (LogicalSize{1280, 800}));
  EXPECT_GE(s.outerSize.width, s.innerSize.width);
  EXPECT_GE(s.outerSize.height, s.innerSize.height);
  // From the top of the primary screen down: the frame starts no lower
  // than its content.
  const CGFloat top = NSMaxY([[[NSScreen screens] objectAtIndex:0] frame]);
  EXPECT_EQ(s.outerPosition.y, top - NSMaxY([w frame]));
  EXPECT_LE(s.outerPosition.y, s.innerPosition.y);
  EXPECT_EQ(s.outerPosition.x, [w frame].origin.x);
  EXPECT_GT(s.scaleFactor, 0);
  EXPECT_TRUE(s.visible);
  EXPECT_TRUE(s.resizable);
  EXPECT_FALSE(s.minimized);
  EXPECT_FALSE(s.fullscreen);
  EXPECT_GT(s.workArea.size.width, 0);
  EXPECT_EQ(s.webview, (LogicalRect{{0, 0}, {1280, 800}})) << "the web view fills the content area";
  EXPECT_FALSE(runtime().windowState("nowhere"));
}

TEST(Runtime, WindowChangesReachTheWindowAndTheWebView) {
  NSWindow* w = mainWindow();
  ASSERT_TRUE(change(SetPosition{{100, 120}}));
  EXPECT_EQ(stateNow().outerPosition, (LogicalPosition{100, 120}));

  ASSERT_TRUE(change(SetMaxSize{LogicalSize{1500, 1000}}));
  EXPECT_EQ([w contentMaxSize].width, 1500);
  ASSERT_TRUE(change(SetMaxSize{std::nullopt}));
  EXPECT_GE([w contentMaxSize].width, 9000);

  // GNUstep keeps the mask it is given and its frame as it was.
  ASSERT_TRUE(change(SetResizable{false}));
  EXPECT_FALSE(stateNow().resizable);
  ASSERT_TRUE(change(SetResizable{true}));
  EXPECT_TRUE(stateNow().resizable);

  // GNUstep has no full-screen mode: the compat header flips the mask's bit
  // as entering and leaving does, and counts the calls.
  const NSUInteger toggles = [w webshellFullScreenToggles];
  ASSERT_TRUE(change(SetFullscreen{true}));
  ASSERT_TRUE(change(SetFullscreen{true}));
  EXPECT_TRUE(stateNow().fullscreen);
  ASSERT_TRUE(change(SetFullscreen{false}));
  EXPECT_FALSE(stateNow().fullscreen);
  EXPECT_EQ([w webshellFullScreenToggles], toggles + 2) << "only a change of state toggles";

  ASSERT_TRUE(change(SetVisible{false}));
  EXPECT_FALSE([w isVisible]);
  EXPECT_FALSE(stateNow().visible);
  ASSERT_TRUE(change(SetVisible{true}));
  EXPECT_TRUE([w isVisible]);

  ASSERT_TRUE(change(FocusWebview{}));
  EXPECT_EQ([w firstResponder], mainWebView());
  ASSERT_TRUE(change(SetWebviewZoom{1.5}));
  EXPECT_EQ([mainWebView() pageZoom], 1.5);
  ASSERT_TRUE(change(SetWebviewZoom{1}));

  ASSERT_TRUE(change(SetMaximized{true}));
  EXPECT_TRUE([w isZoomed]);
  EXPECT_TRUE(stateNow().maximized);
  // GNUstep's zoom: does not go back to the frame before, as macOS's does:
  // here only the call is made, and the size is set back by hand.
  ASSERT_TRUE(change(SetMaximized{false}));
  ASSERT_TRUE(change(SetSize{{1280, 800}}));
  EXPECT_FALSE(stateNow().maximized);
  EXPECT_FALSE(runtime().changeWindow("nowhere", SetVisible{true}));
}

NSEvent* mouse(NSEventType type, NSWindow* w, NSPoint at) {
  return [NSEvent mouseEventWithType:type
                            location:at
                       modifierFlags:0
                           timestamp:0
                        windowNumber:[w windowNumber]
                             context:nil
                         eventNumber:0
                          clickCount:1
                            pressure:1];
}

TEST(Runtime, ADragStartsOnlyFromAPressInProgressInTheWebView) {
  NSWindow* w = mainWindow();
  const NSUInteger drags = [w webshellWindowDrags];
  ASSERT_TRUE(change(StartDragging{}));
  EXPECT_EQ([w webshellWindowDrags], drags) << "no press: a click, not a drag";

  [w sendEvent:mouse(NSEventTypeLeftMouseDown, w, NSMakePoint(640, 400))];
  ASSERT_TRUE(change(StartDragging{}));
  EXPECT_EQ([w webshellWindowDrags], drags + 1);
  ASSERT_TRUE(change(StartDragging{}));
  EXPECT_EQ([w webshellWindowDrags], drags + 1) << "one press, one drag";

  [w sendEvent:mouse(NSEventTypeLeftMouseDown, w, NSMakePoint(640, 400))];
  [w sendEvent:mouse(NSEventTypeLeftMouseUp, w, NSMakePoint(640, 400))];
  ASSERT_TRUE(change(StartDragging{}));
  EXPECT_EQ([w webshellWindowDrags], drags + 1) << "the press has ended";
}

// Printing as the web-view group starts it: the core keeps to one dialog,
// with a registry of the one window that outlives every dialog.
Result<void> print(const std::string& label) {
  static WindowRegistry windows;
  if (!windows.contains("main")) (void)windows.add("main");
  const WindowGate gate(windows, runtime());
  auto window = gate.live(label);
  if (!window) return window.error();
  return gate.print(*window);
}

TEST(Runtime, PrintingRunsAsASheetAndOneAtATime) {
  ASSERT_TRUE(print("main"));
  auto again = print("main");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a print dialog is open for this window already");
  // The panel opens from the loop, once the page has had its answer.
  ASSERT_TRUE(spinUntil([] { return [[mainWebView() webshellPrintOperations] count] == 1; }));
  WebshellPrintOperationDouble* operation = [[mainWebView() webshellPrintOperations] lastObject];
  EXPECT_EQ([operation webshellWindow], mainWindow());
  EXPECT_FALSE(print("main"));
  [operation webshellFinish];
  ASSERT_TRUE(print("main")) << "the panel has gone";
  ASSERT_TRUE(spinUntil([] { return [[mainWebView() webshellPrintOperations] count] == 2; }));
  [(WebshellPrintOperationDouble*)[[mainWebView() webshellPrintOperations] lastObject] webshellFinish];
  EXPECT_FALSE(print("nowhere"));
  EXPECT_FALSE(runtime().printWebview("nowhere", [] {}));
}

TEST(Runtime, AnEndedWebContentProcessGoesToTheCoreWhichReloadsThePage) {
  const int before = [mainWebView() webshellReloads];
  [[mainWebView() navigationDelegate] webViewWebContentProcessDidTerminate:mainWebView()];
  EXPECT_EQ([mainWebView() webshellReloads], before + 1);
  ASSERT_TRUE(runtime().reloadWebview("main"));
  EXPECT_EQ([mainWebView() webshellReloads], before + 2);
  EXPECT_FALSE(runtime().reloadWebview("nowhere"));
}

TEST(Runtime, ACommittedDocumentGoesToTheCoreWhichEndsTheOldPagesChannels) {
  id<WKNavigationDelegate> delegate = [mainWebView() navigationDelegate];
  [delegate webView:mainWebView() didCommitNavigation:nil];  // the page's channels are this page's now
  auto channel = app->openChannel("main");
  ASSERT_TRUE(channel) << channel.error().message;
  EXPECT_EQ(channel->send(nlohmann::json(1)), ChannelSend::Queued);
  [delegate webView:mainWebView() didCommitNavigation:nil];
  EXPECT_EQ(channel->send(nlohmann::json(2)), ChannelSend::Closed);
}

TEST(Runtime, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
  bool ran = false;
  bool onMain = false;
  std::thread([&] {
    app->post([&] {
      onMain = app->onMainThread() && [NSThread isMainThread];
      ran = true;
    });
  }).join();
  ASSERT_TRUE(spinUntil([&] { return ran; }));
  EXPECT_TRUE(onMain);
}

TEST(Runtime, TheApplicationsPlacesAreTheMacOSOnes) {
  auto paths = app->paths();
  ASSERT_TRUE(paths) << paths.error().message;
  // GNUstep takes the home folder from the user database, not from HOME.
  const std::string home = text(NSHomeDirectory());
  EXPECT_EQ(paths->directory(DirectoryKind::AppData), home + "/Library/Application Support/com.ferroglen.os");
  EXPECT_EQ(paths->directory(DirectoryKind::AppCache), home + "/Library/Caches/com.ferroglen.os");
  EXPECT_EQ(paths->directory(DirectoryKind::AppLogs), home + "/Library/Logs/com.ferroglen.os");
  // Refused before the system is asked.
  auto opened = app->openAddress("not an address");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "failed to open \"not an address\": not an address");
}

TEST(Runtime, TheMenuBarIsTheCoresWithTheRunningApplicationsName) {
  NSMenu* bar = [NSApp mainMenu];
  ASSERT_NE(bar, nil);
  NSMenu* appMenu = [[bar itemAtIndex:0] submenu];
  // GNUstep reports no name for the running application, macOS the
  // bundle's; the menu's texts are trimmed of what is left.
  const std::string name = text([[NSRunningApplication currentApplication] localizedName]);
  EXPECT_EQ(text([[appMenu itemAtIndex:[appMenu numberOfItems] - 1] title]), name.empty() ? "Quit" : "Quit " + name);
  EXPECT_EQ([NSApp windowsMenu], [[bar itemAtIndex:[bar indexOfItemWithTitle:@"Window"]] submenu]);
}

// Prints what the core tells its facilities at the end.
class ExitWitness final : public Facility {
 public:
  [[nodiscard]] std::string_view name() const override { return "exit-witness"; }
  Result<void> initialize(const AppHandle& /*app*/, const nlohmann::json& /*settings*/) override { return success(); }
  void onExit(const AppHandle& handle) override {
    std::printf("exit told to facilities with %zu windows\n", handle.windowLabels().size());
    std::fflush(stdout);
  }
};

}  // namespace
}  // namespace webshell::cocoa

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const bool close = argc > 1 && std::string(argv[1]) == "--end=close";

  // No pool here: the product's main has none, so every entry of the
  // runtime that makes objects outside the loop must bring its own (GNUstep
  // says so on standard error otherwise).
  {
    auto context = ferroglen::makeAppContext();
    if (!context) {
      std::fprintf(stderr, "the context failed: %s\n", context.error().message.c_str());
      return 1;
    }
    webshell::Builder builder;
    builder.runtime([](const webshell::RuntimeOptions& options) {
      auto runtime = webshell::platformRuntimeFactory()(options);
      if (runtime) webshell::cocoa::made = runtime.value().get();
      return runtime;
    });
    builder.facility(std::make_unique<webshell::cocoa::ExitWitness>());
    builder.bridgeLimits({.messageBytes = webshell::cocoa::kTestMessageBytes});
    builder.command("echo", [](const webshell::AppHandle&, const webshell::Invocation& inv, webshell::Reply reply) {
      reply(inv.arguments);
    });
    builder.setup([close](webshell::App& built) -> webshell::Result<void> {
      webshell::cocoa::app = built.handle();
      if (RUN_ALL_TESTS() != 0) {
        std::fflush(nullptr);
        std::_Exit(1);
      }
      webshell::cocoa::app->post([close] {
        if (close) {
          if (auto r = webshell::cocoa::app->getWebviewWindow("main")->close(); !r) std::_Exit(1);
        } else {
          NSMenu* appMenu = [[[NSApp mainMenu] itemAtIndex:0] submenu];
          [appMenu performActionForItemAtIndex:[appMenu numberOfItems] - 1];
        }
      });
      return webshell::success();
    });
    auto built = std::move(builder).build(std::move(context.value()));
    if (!built) {
      std::fprintf(stderr, "the build failed: %s\n", built.error().message.c_str());
      return 1;
    }
    built->run();
  }
}
