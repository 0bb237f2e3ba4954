#include "cocoa/cocoa_scheme.h"

#include <string>
#include <utility>

namespace webshell::cocoa {

NSHTTPURLResponse* httpResponseFor(NSURL* url, const SchemeResponse& answer) {
  if (!url) return nil;
  NSMutableDictionary* fields = [NSMutableDictionary dictionary];
  for (const HttpHeader& header : answer.headers()) {
    [fields setObject:toNSString(header.value) forKey:toNSString(header.name)];
  }
  return [[NSHTTPURLResponse alloc] initWithURL:url
                                     statusCode:answer.status
                                    HTTPVersion:@"HTTP/1.1"
                                   headerFields:fields];
}

NSData* bodyDataFor(const SchemeResponse& answer) {
  const Bytes body = answer.bodyBytes();
  if (body.empty()) return [NSData data];
  if (!answer.bodyIsStatic()) return [NSData dataWithBytes:body.data() length:body.size()];
  // WebKit only reads the bytes; the table is never written.
  return [NSData dataWithBytesNoCopy:const_cast<std::uint8_t*>(body.data()) length:body.size() freeWhenDone:NO];
}

void answerSchemeTask(id<WKURLSchemeTask> task, const SchemeResponse& answer, const std::function<bool()>& live) {
  NSURL* url = [[task request] URL];
  NSHTTPURLResponse* response = httpResponseFor(url, answer);
  if (!live()) return;
  if (!response) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain code:NSURLErrorBadURL userInfo:nil]];
    return;
  }
  [task didReceiveResponse:response];
  NSData* body = bodyDataFor(answer);
  if ([body length] > 0) {
    if (!live()) return;
    [task didReceiveData:body];
  }
  if (!live()) return;
  [task didFinish];
}

}  // namespace webshell::cocoa

using webshell::cocoa::guarded;

@implementation WebshellSchemeHandler

- (instancetype)initWithResolver:(webshell::cocoa::SchemeResolver)resolver {
  self = [super init];
  if (self) {
    resolver_ = std::move(resolver);
    live_ =
        [[NSHashTable alloc] initWithOptions:NSPointerFunctionsStrongMemory | NSPointerFunctionsObjectPointerPersonality
                                    capacity:0];
  }
  return self;
}

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  (void)webView;
  guarded("the private scheme", [&] {
    [live_ addObject:task];
    const std::string address = webshell::cocoa::toStdString([[[task request] URL] absoluteString]);
    const webshell::SchemeResponse answer = resolver_(address);
    webshell::cocoa::answerSchemeTask(task, answer, [&] { return [live_ containsObject:task] == YES; });
    [live_ removeObject:task];
  });
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
  (void)webView;
  // Only forgets: nothing may be sent to a stopped task.
  [live_ removeObject:task];
}

@end
