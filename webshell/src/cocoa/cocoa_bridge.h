#pragma once

// The bridge as a script message handler with reply: a page's message goes to
// the core with the page's address as the web view records it, and the
// core's answer goes back through WebKit's reply block.

#include <functional>
#include <optional>
#include <string>

#include "cocoa/cocoa_webkit.h"
#include "core/runtime.hpp"

namespace webshell::cocoa {

using BridgeReplyHandler = void (^)(id reply, NSString* errorMessage);

// The text a page posted. Anything but a string cannot carry the key, and
// becomes empty text, which the core drops.
std::string messageBodyText(id body);

// A value answer's JSON text as the object WebKit hands to the page (NSNull
// for null, fragments included); NSNull for text that is not JSON.
id replyObjectFor(const std::string& json);

// Answers the page: a value resolves its promise, a refusal rejects it with
// the text.
void sendReply(BridgeReplyHandler handler, const BridgeReply& reply);

// The core's responder for one message. It answers at most once, and
// releases the block when it goes, answered or not: WebKit rejects the
// page's promise when the block is released without a call.
BridgeResponder responderFor(BridgeReplyHandler handler);

// What the core needs of the frame that posted a message: nothing for the
// page's top frame; a sub-frame's address and security origin otherwise.
std::optional<SubFrame> subFrameOf(WKFrameInfo* frame);

// Where one window's messages go.
struct BridgeEndpoint {
  std::string label;
  // The address of the page the window's web view shows now; nullopt once
  // the window is gone.
  std::function<std::optional<std::string>()> pageAddress;
  std::function<void(BridgeMessage, BridgeResponder)> deliver;
};

// One message: to the core, or, when the window is gone, released unanswered.
void receiveBridgeMessage(const BridgeEndpoint& endpoint, WKScriptMessage* message, BridgeReplyHandler handler);

}  // namespace webshell::cocoa

@interface WebshellBridgeHandler : NSObject <WKScriptMessageHandlerWithReply> {
 @private
  webshell::cocoa::BridgeEndpoint endpoint_;
}
- (instancetype)initWithEndpoint:(webshell::cocoa::BridgeEndpoint)endpoint;
@end
