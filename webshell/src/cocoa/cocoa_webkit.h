#pragma once

// WebKit for the backend's files: the SDK's framework where there is one,
// otherwise the declarations of our own that stand in for it, from the check
// builds' include path.

#include "cocoa/cocoa_support.h"

#if __has_include(<WebKit/WebKit.h>)
#import <WebKit/WebKit.h>
#else
#include <webkit_decls.h>
#endif
