// The WebKit-facing half of the AppKit backend against the stand-ins of
// webkit_doubles.h, in the GNUstep run build: scheme answers, the bridge's
// messages and replies, navigation decisions and the web view's
// configuration. No display: nothing here makes a view.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cocoa/cocoa_bridge.h"
#include "cocoa/cocoa_navigation.h"
#include "cocoa/cocoa_scheme.h"
#include "cocoa/cocoa_window_changes.h"
#include "webkit_doubles.h"
#include "webshell/bridge.hpp"

// A string of any UTF-16 units, lone surrogates included, as a page's
// strings can be on macOS.
@interface UnitString : NSString {
  std::vector<unichar> units_;
}
- (instancetype)initWithUnits:(std::vector<unichar>)units;
@end

@implementation UnitString
- (instancetype)initWithUnits:(std::vector<unichar>)units {
  self = [super init];
  if (self) units_ = std::move(units);
  return self;
}
- (NSUInteger)length {
  return units_.size();
}
- (unichar)characterAtIndex:(NSUInteger)index {
  return units_.at(index);
}
@end

namespace webshell::cocoa {
namespace {

constexpr std::string_view kPage = "<!DOCTYPE html><html><body><h1>Ferroglen OS</h1></body></html>\n";
constexpr std::string_view kScript = "console.log(1)";

Bytes bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

const SchemeRoot kRoot{.scheme = "webshell", .host = "localhost", .origin = "webshell://localhost"};
const std::array<AssetEntry, 2> kEntries{{{"/index.html", bytes(kPage)}, {"/app.js", bytes(kScript)}}};
const std::array<AssetEntry, 1> kNoPage{{{"/app.js", bytes(kScript)}}};

std::string text(NSString* s) { return toStdString(s); }
std::string dataText(NSData* d) { return std::string(static_cast<const char*>([d bytes]), [d length]); }

WebshellSchemeHandler* handlerOver(const WebAssetTable& table) {
  return [[WebshellSchemeHandler alloc]
      initWithResolver:[table](std::string_view address) { return resolveAssetRequest(table, kRoot, address); }];
}

WebshellSchemeTaskDouble* taskFor(NSString* address) {
  return [[WebshellSchemeTaskDouble alloc] initWithAddress:address];
}

using Events = std::vector<std::string>;

// WebKit passes its own objects; none of these calls reads them.
WKWebView* noWebView() { return nil; }
WKUserContentController* noController() { return nil; }

// --- The private scheme -------------------------------------------------------

TEST(Scheme, AnswersFromTheResolverWithStatusHeadersAndBody) {
  struct Case {
    const char* address;
    bool withPage;
    int status;
    const char* contentType;
    std::string body;
  };
  const Case cases[] = {
      {"webshell://localhost/", true, 200, "text/html", std::string(kPage)},
      {"webshell://localhost/app.js", true, 200, "text/javascript", std::string(kScript)},
      {"webshell://localhost/app%2Ejs", true, 200, "text/javascript", std::string(kScript)},
      // Unknown paths fall back to the page; without one, the answer is 500.
      {"webshell://localhost/missing.css", true, 200, "text/html", std::string(kPage)},
      {"webshell://localhost/missing.css", false, 500, "text/plain", "asset not found: missing.css"},
      {"webshell://localhost/", false, 500, "text/plain", "asset not found: index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const WebAssetTable table = c.withPage ? WebAssetTable(kEntries, {}, {}) : WebAssetTable(kNoPage, {}, {});
    WebshellSchemeHandler* handler = handlerOver(table);
    WebshellSchemeTaskDouble* task = taskFor(toNSString(c.address));
    [handler webView:noWebView() startURLSchemeTask:task];

    EXPECT_EQ([task events], (Events{"response", "data", "finish"}));
    EXPECT_TRUE([task violations].empty());
    NSHTTPURLResponse* response = [task response];
    ASSERT_TRUE([response isKindOfClass:[NSHTTPURLResponse class]]);
    EXPECT_EQ([response statusCode], c.status);
    EXPECT_EQ(text([[response URL] absoluteString]), c.address);
    NSDictionary* headers = [response allHeaderFields];
    EXPECT_EQ(text([headers objectForKey:@"Content-Type"]), c.contentType);
    EXPECT_EQ(text([headers objectForKey:@"Access-Control-Allow-Origin"]), "webshell://localhost");
    EXPECT_EQ(dataText([task data]), c.body);
    EXPECT_EQ([handler liveTaskCount], 0U);
  }
}

TEST(Scheme, TableContentGoesToWebKitWithoutACopyAndAnErrorTextIsCopied) {
  const WebAssetTable table(kEntries, {}, {});
  WebshellSchemeTaskDouble* task = taskFor(@"webshell://localhost/app.js");
  [handlerOver(table) webView:noWebView() startURLSchemeTask:task];
  EXPECT_EQ([[task lastData] bytes], static_cast<const void*>(kScript.data()));

  SchemeResponse error;
  error.status = 500;
  error.errorBody = "asset not found: x";
  NSData* copied = bodyDataFor(error);
  EXPECT_NE([copied bytes], static_cast<const void*>(error.errorBody.data()));
  EXPECT_EQ(dataText(copied), "asset not found: x");
}

TEST(Scheme, ATaskStoppedBeforeItIsAnsweredIsNeverAnsweredAfterwards) {
  const WebAssetTable table(kEntries, {}, {});
  // WebKit stops a task whenever it likes, even from inside one of the
  // handler's calls; the handler must send nothing more.
  for (NSString* during : @[ @"response", @"data" ]) {
    SCOPED_TRACE(text(during));
    WebshellSchemeHandler* handler = handlerOver(table);
    WebshellSchemeTaskDouble* task = taskFor(@"webshell://localhost/");
    [task setDuring:during run:[&] { [task stopWithHandler:handler]; }];
    [handler webView:noWebView() startURLSchemeTask:task];
    EXPECT_TRUE([task violations].empty()) << [task violations].front();
    EXPECT_EQ([task events].back(), text(during)) << "nothing after the stop";
    EXPECT_EQ([handler liveTaskCount], 0U);
  }
}

TEST(Scheme, StoppingATaskThatIsNotLiveChangesNothing) {
  const WebAssetTable table(kEntries, {}, {});
  WebshellSchemeHandler* handler = handlerOver(table);
  WebshellSchemeTaskDouble* answered = taskFor(@"webshell://localhost/");
  [handler webView:noWebView() startURLSchemeTask:answered];
  [answered stopWithHandler:handler];                           // after the answer
  [taskFor(@"webshell://localhost/") stopWithHandler:handler];  // never started
  EXPECT_EQ([answered events], (Events{"response", "data", "finish"}));
  EXPECT_TRUE([answered violations].empty());
  EXPECT_EQ([handler liveTaskCount], 0U);
}

TEST(SchemeDeathTest, AResolverThatThrowsEndsTheProcessInsteadOfReachingWebKit) {
  WebshellSchemeHandler* handler = [[WebshellSchemeHandler alloc]
      initWithResolver:[](std::string_view) -> SchemeResponse { throw std::runtime_error("resolver broke"); }];
  EXPECT_EXIT([handler webView:noWebView() startURLSchemeTask:taskFor(@"webshell://localhost/")],
              ::testing::ExitedWithCode(101), "webshell: unexpected error in the private scheme: resolver broke");
}

// --- The bridge ---------------------------------------------------------------

TEST(Bridge, APostedStringIsTheMessageTextAndAnythingElseIsEmpty) {
  EXPECT_EQ(messageBodyText(@"0123\n{\"command\":\"greet\",\"args\":{}}"), "0123\n{\"command\":\"greet\",\"args\":{}}");
  EXPECT_EQ(messageBodyText(@"caf\u00e9 \u2603"), "caf\xc3\xa9 \xe2\x98\x83");
  EXPECT_EQ(messageBodyText(@""), "");
  EXPECT_EQ(messageBodyText([NSNumber numberWithInt:7]), "");
  EXPECT_EQ(messageBodyText([NSDictionary dictionaryWithObject:@"x" forKey:@"key"]), "");
  EXPECT_EQ(messageBodyText(nil), "");
  // A lone surrogate has no UTF-8 form: it becomes U+FFFD, as the web
  // engine converts it, and the rest of the text survives. (GNUstep makes
  // no such string, macOS does: a string of units of its own stands in.)
  EXPECT_EQ(messageBodyText([[UnitString alloc] initWithUnits:{'a', 0xD800, 'b', 0xD83D, 0xDE00, 0xDC00}]),
            "a\xef\xbf\xbd"
            "b\xf0\x9f\x98\x80\xef\xbf\xbd");
}

// What a reply block received.
struct Received {
  int calls = 0;
  id reply = nil;
  std::string error;
  bool errorGiven = false;
};

// On the heap, as WebKit hands it over; never released.
BridgeReplyHandler recorder(Received* r) {
  return Block_copy(^(id reply, NSString* errorMessage) {
    ++r->calls;
    r->reply = [reply retain];
    r->errorGiven = errorMessage != nil;
    r->error = toStdString(errorMessage);
  });
}

TEST(Bridge, AValueAnswerReachesThePageAsItsJSONText) {
  // The bridge script parses the text in the page.
  for (const nlohmann::json& value : {nlohmann::json{{"a", {1, 2}}, {"b", "caf\xc3\xa9"}}, nlohmann::json("text"),
                                      nlohmann::json(42), nlohmann::json(nullptr)}) {
    SCOPED_TRACE(value.dump());
    Received r;
    sendReply(recorder(&r), BridgeReply::value(value));
    ASSERT_EQ(r.calls, 1);
    EXPECT_FALSE(r.errorGiven);
    ASSERT_TRUE([r.reply isKindOfClass:[NSString class]]);
    EXPECT_EQ(text(r.reply), BridgeReply::value(value).text);
  }
}

TEST(Bridge, ARefusalGoesToThePageAsAJsonStringThatKeepsEveryCharacter) {
  const std::string texts[] = {
      notAllowedText("window:set_title"),
      notFoundText("greet"),
      "Invalid bridge message: larger than 1048576 bytes",
      "Invalid bridge message: nested deeper than 64 levels",
      "Invalid bridge message: missing \"command\"",
      std::string("Command a\0b not found", 21),
  };
  for (const std::string& refusal : texts) {
    SCOPED_TRACE(refusal);
    Received r;
    sendReply(recorder(&r), BridgeReply::refusal(refusal));
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.reply, nil);
    EXPECT_TRUE(r.errorGiven);
    // WebKit carries the message on as text; the bridge script decodes it.
    EXPECT_EQ(r.error.find('\0'), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(r.error).get<std::string>(), refusal);
  }
}

// A responder whose block holds a token: the token goes when WebKit's block
// is released. (The stack block is gone once this returns.)
BridgeResponder responderHolding(std::shared_ptr<int> token, int* calls) {
  return responderFor(^(id reply, NSString* errorMessage) {
    (void)reply;
    (void)errorMessage;
    (void)token;
    ++*calls;
  });
}

TEST(Bridge, TheResponderAnswersOnceAndThenLetsGoOfTheBlock) {
  int calls = 0;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  BridgeResponder respond = responderHolding(std::move(token), &calls);
  BridgeResponder copy = respond;
  EXPECT_FALSE(watch.expired()) << "held until answered";
  respond(BridgeReply::value(1));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(watch.expired()) << "released once answered";
  copy(BridgeReply::refusal("again"));
  EXPECT_EQ(calls, 1) << "WebKit takes one answer";
}

TEST(Bridge, ADroppedRequestReleasesTheBlockUncalledSoThatWebKitSettlesIt) {
  int calls = 0;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  {
    // Let go of without an answer.
    BridgeResponder dropped = responderHolding(std::move(token), &calls);
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(calls, 0);
}

struct Delivered {
  std::vector<BridgeMessage> messages;
  std::vector<BridgeResponder> responders;
};

BridgeEndpoint endpointFor(Delivered* delivered, std::optional<std::string> page) {
  return BridgeEndpoint{
      .label = "main",
      .pageAddress = [page] { return page; },
      .deliver =
          [delivered](BridgeMessage message, BridgeResponder respond) {
            delivered->messages.push_back(std::move(message));
            delivered->responders.push_back(std::move(respond));
          },
  };
}

TEST(Bridge, AMessageGoesToTheCoreWithTheWebViewsAddressNotTheMessages) {
  Delivered delivered;
  WebshellBridgeHandler* handler =
      [[WebshellBridgeHandler alloc] initWithEndpoint:endpointFor(&delivered, "webshell://localhost/")];
  Received r;
  [handler userContentController:noController()
         didReceiveScriptMessage:[WKScriptMessage webshellMessageWithBody:@"key\n{}"
                                                                     name:@"webshell"
                                                             frameAddress:@"https://elsewhere.example/"]
                    replyHandler:recorder(&r)];
  ASSERT_EQ(delivered.messages.size(), 1U);
  const BridgeMessage& m = delivered.messages[0];
  EXPECT_EQ(m.windowLabel, "main");
  EXPECT_EQ(m.webviewLabel, "main");
  EXPECT_EQ(m.pageUrl, "webshell://localhost/");
  EXPECT_EQ(m.body, "key\n{}");
  EXPECT_EQ(r.calls, 0) << "the core answers";
  delivered.responders[0](BridgeReply::refusal(notFoundText("greet")));
  EXPECT_EQ(r.error, "\"Command greet not found\"");
}

TEST(Bridge, ASubFramesMessageCarriesTheFramesOwnAddressAndOriginTheTopFramesNone) {
  Delivered delivered;
  WebshellBridgeHandler* handler =
      [[WebshellBridgeHandler alloc] initWithEndpoint:endpointFor(&delivered, "webshell://localhost/")];
  WKSecurityOrigin* ads = [WKSecurityOrigin webshellOriginWithProtocol:@"https" host:@"ads.example" port:8443];
  WKFrameInfo* frames[] = {
      [WKFrameInfo webshellFrameWithMainFrame:YES address:@"https://elsewhere.example/"],
      [WKFrameInfo webshellSubFrameAt:@"https://ads.example:8443/f?x=1" origin:ads],
      [WKFrameInfo webshellFrameWithMainFrame:NO address:@"webshell://localhost/"],
  };
  for (WKFrameInfo* frame : frames) {
    Received r;
    [handler userContentController:noController()
           didReceiveScriptMessage:[WKScriptMessage webshellMessageWithBody:@"x" name:@"webshell" frame:frame]
                      replyHandler:recorder(&r)];
  }
  ASSERT_EQ(delivered.messages.size(), 3U);
  for (const BridgeMessage& m : delivered.messages) EXPECT_EQ(m.pageUrl, "webshell://localhost/");
  EXPECT_FALSE(delivered.messages[0].subFrame) << "the top frame's origin is the page's";
  ASSERT_TRUE(delivered.messages[1].subFrame);
  const SubFrame& frame = *delivered.messages[1].subFrame;
  EXPECT_EQ(frame.address, "https://ads.example:8443/f?x=1");
  EXPECT_EQ(frame.originScheme, "https");
  EXPECT_EQ(frame.originHost, "ads.example");
  EXPECT_EQ(frame.originPort, 8443);
  // A sandboxed frame: its opaque origin goes as it is, whatever its address.
  ASSERT_TRUE(delivered.messages[2].subFrame);
  EXPECT_EQ(delivered.messages[2].subFrame->originScheme, "");
}

// Hands the handler a reply block the way WebKit does: on the heap, with
// WebKit's own reference let go of after the call.
void postWithHeapBlock(WebshellBridgeHandler* handler, std::shared_ptr<int> token, int* calls) {
  BridgeReplyHandler block = Block_copy(^(id reply, NSString* errorMessage) {
    (void)reply;
    (void)errorMessage;
    (void)token;
    ++*calls;
  });
  [handler userContentController:noController()
         didReceiveScriptMessage:[WKScriptMessage webshellMessageWithBody:@"x"
                                                                     name:@"webshell"
                                                             frameAddress:@"about:blank"]
                    replyHandler:block];
  Block_release(block);
}

TEST(Bridge, AMessageIsHeldUntilAnsweredAndOneForAWindowThatIsGoneIsLetGo) {
  for (bool windowGone : {false, true}) {
    SCOPED_TRACE(windowGone ? "window gone" : "window there");
    Delivered delivered;
    WebshellBridgeHandler* handler = [[WebshellBridgeHandler alloc]
        initWithEndpoint:endpointFor(&delivered,
                                     windowGone ? std::nullopt : std::optional<std::string>("webshell://localhost/"))];
    int calls = 0;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    postWithHeapBlock(handler, std::move(token), &calls);
    EXPECT_EQ(delivered.messages.size(), windowGone ? 0U : 1U);
    EXPECT_EQ(watch.expired(), windowGone) << "only the core's responder holds the block";
    delivered.responders.clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(calls, 0);
  }
}

TEST(BridgeDeathTest, ADeliveryThatThrowsEndsTheProcessInsteadOfReachingWebKit) {
  BridgeEndpoint endpoint{
      .label = "main",
      .pageAddress = [] { return std::optional<std::string>("webshell://localhost/"); },
      .deliver = [](BridgeMessage, BridgeResponder) { throw std::runtime_error("delivery broke"); },
  };
  WebshellBridgeHandler* handler = [[WebshellBridgeHandler alloc] initWithEndpoint:endpoint];
  Received r;
  EXPECT_EXIT([handler userContentController:noController()
                     didReceiveScriptMessage:[WKScriptMessage webshellMessageWithBody:@"x"
                                                                                 name:@"webshell"
                                                                         frameAddress:@"about:blank"]
                                replyHandler:recorder(&r)],
              ::testing::ExitedWithCode(101), "webshell: unexpected error in a bridge message: delivery broke");
}

// --- Navigation ---------------------------------------------------------------

TEST(Navigation, TheCoreDecidesWhereTheMainFrameGoes) {
  struct Case {
    NSString* address;
    int targetMainFrame;  // 1 main frame, 0 subframe, -1 a new window
    WKNavigationActionPolicy policy;
  };
  const Case cases[] = {
      {@"file:///etc/passwd", 1, WKNavigationActionPolicyCancel},
      {@"FILE:///Users/someone/dropped.txt", 1, WKNavigationActionPolicyCancel},
      {@"webshell://localhost/", 1, WKNavigationActionPolicyAllow},
      {@"https://example.com/", 1, WKNavigationActionPolicyAllow},
      {@"about:blank", 1, WKNavigationActionPolicyAllow},
      // Only the top frame is the core's business.
      {@"file:///etc/passwd", 0, WKNavigationActionPolicyAllow},
      {@"file:///etc/passwd", -1, WKNavigationActionPolicyAllow},
  };
  WebshellNavigationDelegate* delegate = [[WebshellNavigationDelegate alloc] initWithEvents:NavigationEvents{}];
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.address) + " target " + std::to_string(c.targetMainFrame));
    std::vector<WKNavigationActionPolicy> decided;
    auto* out = &decided;
    [delegate webView:noWebView()
        decidePolicyForNavigationAction:[WKNavigationAction webshellActionTo:c.address
                                                             targetMainFrame:c.targetMainFrame]
                        decisionHandler:^(WKNavigationActionPolicy policy) {
                          out->push_back(policy);
                        }];
    EXPECT_EQ(decided, std::vector<WKNavigationActionPolicy>{c.policy}) << "exactly one decision";
  }
}

TEST(Navigation, TheEndOfTheContentProcessIsReported) {
  int ends = 0;
  WebshellNavigationDelegate* delegate = [[WebshellNavigationDelegate alloc]
      initWithEvents:NavigationEvents{.onContentProcessTerminated = [&] { ++ends; }}];
  [delegate webViewWebContentProcessDidTerminate:noWebView()];
  EXPECT_EQ(ends, 1);
  [[[WebshellNavigationDelegate alloc] initWithEvents:NavigationEvents{}]
      webViewWebContentProcessDidTerminate:noWebView()];  // nobody listening
}

// --- The web view's configuration -----------------------------------------------

TEST(Configuration, CarriesTheScriptsTheSchemeTheBridgeAndTheDefaultStore) {
  const std::vector<std::string> scripts{"first();", "second();", "third();"};
  WebshellSchemeHandler* scheme = handlerOver(WebAssetTable(kEntries, {}, {}));
  Delivered delivered;
  WebshellBridgeHandler* bridge = [[WebshellBridgeHandler alloc] initWithEndpoint:endpointFor(&delivered, "x")];
  WKWebViewConfiguration* configuration =
      makeConfiguration(WebviewSettings{}, scripts,
                        WebviewParts{.schemeHandler = scheme, .schemeName = @"webshell", .bridgeHandler = bridge});

  NSArray* injected = [[configuration userContentController] userScripts];
  ASSERT_EQ([injected count], scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    WKUserScript* script = [injected objectAtIndex:i];
    EXPECT_EQ(text([script source]), scripts[i]) << "in the given order";
    EXPECT_EQ([script injectionTime], WKUserScriptInjectionTimeAtDocumentStart);
    EXPECT_TRUE([script isForMainFrameOnly]);
    EXPECT_EQ([script webshellContentWorld], [WKContentWorld pageWorld]) << "where the bridge handler is";
  }
  EXPECT_EQ([[configuration userContentController] webshellHandlerNamed:@"webshell" inWorld:[WKContentWorld pageWorld]],
            bridge);
  EXPECT_EQ([configuration urlSchemeHandlerForURLScheme:@"webshell"], scheme);
  EXPECT_EQ([configuration websiteDataStore], [WKWebsiteDataStore defaultDataStore]);
  EXPECT_TRUE([[configuration defaultWebpagePreferences] allowsContentJavaScript]);

  WKWebViewConfiguration* noScripts =
      makeConfiguration(WebviewSettings{.javascriptEnabled = false}, {}, WebviewParts{});
  EXPECT_FALSE([[noScripts defaultWebpagePreferences] allowsContentJavaScript]);
  EXPECT_EQ([[[noScripts userContentController] userScripts] count], 0U);
}

}  // namespace
}  // namespace webshell::cocoa

int main(int argc, char** argv) {
  @autoreleasepool {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
  }
}
