#include "cocoa/cocoa_bridge.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace webshell::cocoa {

std::string messageBodyText(id body) {
  if (![body isKindOfClass:[NSString class]]) return {};
  return toStdString(body);
}

id replyObjectFor(const std::string& json) {
  NSData* data = [NSData dataWithBytesNoCopy:const_cast<char*>(json.data()) length:json.size() freeWhenDone:NO];
  id object = [NSJSONSerialization JSONObjectWithData:data options:NSJSONReadingFragmentsAllowed error:nullptr];
  return object ? object : [NSNull null];
}

void sendReply(BridgeReplyHandler handler, const BridgeReply& reply) {
  if (reply.kind == BridgeReply::Kind::Refusal) {
    handler(nil, toNSString(reply.refusalMessage()));
  } else {
    handler(replyObjectFor(reply.text), nil);
  }
}

BridgeResponder responderFor(BridgeReplyHandler handler) {
  auto held = std::make_shared<HeldBlock<BridgeReplyHandler>>(handler);
  return
      [held](const BridgeReply& reply) { held->useOnce([&](BridgeReplyHandler block) { sendReply(block, reply); }); };
}

std::optional<SubFrame> subFrameOf(WKFrameInfo* frame) {
  // A message without a frame counts as one from a frame of no origin.
  if ([frame isMainFrame]) return std::nullopt;
  WKSecurityOrigin* origin = [frame securityOrigin];
  const NSInteger port = [origin port];
  return SubFrame{
      .address = toStdString([[[frame request] URL] absoluteString]),
      .originScheme = toStdString([origin protocol]),
      .originHost = toStdString([origin host]),
      .originPort = port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : std::uint16_t{0},
  };
}

void receiveBridgeMessage(const BridgeEndpoint& endpoint, WKScriptMessage* message, BridgeReplyHandler handler) {
  if (!endpoint.deliver) return;
  // The origin comes from the web view's own record of its address, never
  // from the message; the handler is visible to every frame, so a frame's
  // own facts go with it, and the core judges it by them.
  std::optional<std::string> page = endpoint.pageAddress ? endpoint.pageAddress() : std::nullopt;
  if (!page) return;
  endpoint.deliver(
      BridgeMessage{
          .windowLabel = endpoint.label,
          .webviewLabel = endpoint.label,
          .pageUrl = std::move(*page),
          .body = messageBodyText([message body]),
          .subFrame = subFrameOf([message frameInfo]),
      },
      responderFor(handler));
}

}  // namespace webshell::cocoa

@implementation WebshellBridgeHandler

- (instancetype)initWithEndpoint:(webshell::cocoa::BridgeEndpoint)endpoint {
  self = [super init];
  if (self) endpoint_ = std::move(endpoint);
  return self;
}

- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(webshell::cocoa::BridgeReplyHandler)replyHandler {
  (void)userContentController;
  webshell::cocoa::guarded("a bridge message",
                           [&] { webshell::cocoa::receiveBridgeMessage(endpoint_, message, replyHandler); });
}

@end
