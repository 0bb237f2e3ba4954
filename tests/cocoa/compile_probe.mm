// Proves that the ARC check, the arm64 build and the check against the
// macOS 11 SDK enforce what they claim: each define turns on one line that
// must not compile in that build.

#include <webkit_decls.h>

void probe(WKWebView* view, NSObject* object) {
#if defined(WEBSHELL_PROBE_UNGUARDED_CALL)
  view.inspectable = NO;  // macOS 13.3, newer than the deployment target
#elif defined(WEBSHELL_PROBE_UNDECLARED_CALL)
  // Guarded, but the macOS 11 SDK does not declare it.
  if (@available(macOS 13.3, *)) [view setInspectable:YES];
#else
  if (@available(macOS 13.3, *)) view.inspectable = NO;
#endif
#ifdef WEBSHELL_PROBE_MANUAL_RELEASE
  [object release];  // not ARC code
#else
  (void)object;
#endif
}
