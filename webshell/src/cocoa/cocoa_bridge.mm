#include "cocoa/cocoa_bridge.h"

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

void receiveBridgeMessage(const BridgeEndpoint& endpoint, WKScriptMessage* message, BridgeReplyHandler handler) {
  if (!endpoint.deliver) return;
  // The origin comes from the web view's own record of its address, never
  // from the message.
  std::optional<std::string> page = endpoint.pageAddress ? endpoint.pageAddress() : std::nullopt;
  if (!page) return;
  endpoint.deliver(
      BridgeMessage{
          .windowLabel = endpoint.label,
          .webviewLabel = endpoint.label,
          .pageUrl = std::move(*page),
          .body = messageBodyText([message body]),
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
