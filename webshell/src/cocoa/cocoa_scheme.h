#pragma once

// The private scheme as a WKURLSchemeHandler: every request is answered from
// the core's resolver with its status, headers and body.

#include <functional>
#include <string_view>

#include "cocoa/cocoa_webkit.h"
#include "webshell/assets.hpp"

namespace webshell::cocoa {

using SchemeResolver = std::function<SchemeResponse(std::string_view address)>;

// The response head: the status, HTTP/1.1 and the answer's headers in order.
// nil when there is no address to answer for.
NSHTTPURLResponse* httpResponseFor(NSURL* url, const SchemeResponse& answer);

// The body. Content that lives in constant data for the life of the process
// is wrapped without a copy; an error text is copied.
NSData* bodyDataFor(const SchemeResponse& answer);

// Answers one task in WebKit's order: the response, the body, the end. Each
// call first asks live(): WebKit may stop the task at any point, even from
// inside one of these calls, and every call after that throws.
void answerSchemeTask(id<WKURLSchemeTask> task, const SchemeResponse& answer, const std::function<bool()>& live);

}  // namespace webshell::cocoa

// One handler serves every web view; WebKit calls it on the main thread.
@interface WebshellSchemeHandler : NSObject <WKURLSchemeHandler> {
 @private
  webshell::cocoa::SchemeResolver resolver_;
  // By identity, held until answered or stopped.
  NSHashTable* live_;
}
- (instancetype)initWithResolver:(webshell::cocoa::SchemeResolver)resolver;
@end
