// Proves that the ARC check and the arm64 build enforce what they claim:
// each define turns on one line that must not compile in that build.

#include <webkit_decls.h>

void probe(WKWebView* view, NSObject* object) {
#ifdef WEBSHELL_PROBE_UNGUARDED_CALL
  view.inspectable = NO;  // macOS 13.3, newer than the deployment target
#else
  if (@available(macOS 13.3, *)) view.inspectable = NO;
#endif
#ifdef WEBSHELL_PROBE_MANUAL_RELEASE
  [object release];  // not ARC code
#else
  (void)object;
#endif
}
