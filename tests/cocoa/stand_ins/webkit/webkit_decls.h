#pragma once

// The part of WebKit's public API that the backend uses, declared for the
// builds that have no macOS SDK (the ARC check and the arm64 objects against
// GNUstep). Each declaration carries the macOS version that introduced it,
// so the arm64 build fails on a call newer than the deployment target that
// is not guarded by @available. Apple builds use <WebKit/WebKit.h> instead.
//
// Keep this to what the backend calls, as WebKit documents it: a misspelled
// selector here compiles and fails only on a Mac.

#if __has_include(<WebKit/WebKit.h>)
#error "webkit_decls.h stands in for a missing SDK; use <WebKit/WebKit.h>"
#endif

#import <AppKit/AppKit.h>

#define WEBSHELL_WK_MACOS(version) __attribute__((availability(macos, introduced = version)))

// The SDK these declarations play, as 10000 * major + 100 * minor: the
// newest by default; the check against the oldest SDK the backend supports
// sets 110000, which leaves out what a newer SDK added (as that SDK would,
// where ARC then refuses a message it has no declaration for).
#ifndef WEBSHELL_SDK_MACOS
#define WEBSHELL_SDK_MACOS 150000
#endif

NS_ASSUME_NONNULL_BEGIN

@class WKWebView;
@class WKNavigation;

typedef NS_ENUM(NSInteger, WKNavigationActionPolicy) {
  WKNavigationActionPolicyCancel,
  WKNavigationActionPolicyAllow,
} WEBSHELL_WK_MACOS(10.10);

typedef NS_ENUM(NSInteger, WKUserScriptInjectionTime) {
  WKUserScriptInjectionTimeAtDocumentStart,
  WKUserScriptInjectionTimeAtDocumentEnd,
} WEBSHELL_WK_MACOS(10.10);

WEBSHELL_WK_MACOS(10.11)
@interface WKSecurityOrigin : NSObject
@property(nonatomic, readonly, copy) NSString* protocol;
@property(nonatomic, readonly, copy) NSString* host;
@property(nonatomic, readonly) NSInteger port;
@end

WEBSHELL_WK_MACOS(10.10)
@interface WKFrameInfo : NSObject
@property(nonatomic, readonly, getter=isMainFrame) BOOL mainFrame;
@property(nonatomic, readonly, copy) NSURLRequest* request;
@property(nonatomic, readonly) WKSecurityOrigin* securityOrigin WEBSHELL_WK_MACOS(10.11);
@end

WEBSHELL_WK_MACOS(11.0)
@interface WKContentWorld : NSObject
@property(class, nonatomic, readonly) WKContentWorld* pageWorld;
@property(class, nonatomic, readonly) WKContentWorld* defaultClientWorld;
+ (WKContentWorld*)worldWithName:(NSString*)name;
@end

WEBSHELL_WK_MACOS(10.10)
@interface WKScriptMessage : NSObject
@property(nonatomic, readonly) id body;
@property(nullable, nonatomic, readonly, weak) WKWebView* webView;
@property(nonatomic, readonly, copy) WKFrameInfo* frameInfo;
@property(nonatomic, readonly, copy) NSString* name;
@property(nonatomic, readonly) WKContentWorld* world WEBSHELL_WK_MACOS(11.0);
@end

WEBSHELL_WK_MACOS(10.10)
@interface WKUserScript : NSObject
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly;
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly
                inContentWorld:(WKContentWorld*)contentWorld WEBSHELL_WK_MACOS(11.0);
@end

@class WKUserContentController;

WEBSHELL_WK_MACOS(11.0)
@protocol WKScriptMessageHandlerWithReply <NSObject>
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id _Nullable reply, NSString* _Nullable errorMessage))replyHandler;
@end

WEBSHELL_WK_MACOS(10.10)
@interface WKUserContentController : NSObject
- (void)addUserScript:(WKUserScript*)userScript;
- (void)addScriptMessageHandlerWithReply:(id<WKScriptMessageHandlerWithReply>)scriptMessageHandlerWithReply
                            contentWorld:(WKContentWorld*)contentWorld
                                    name:(NSString*)name WEBSHELL_WK_MACOS(11.0);
- (void)removeScriptMessageHandlerForName:(NSString*)name
                             contentWorld:(WKContentWorld*)contentWorld WEBSHELL_WK_MACOS(11.0);
@end

WEBSHELL_WK_MACOS(10.13)
@protocol WKURLSchemeTask <NSObject>
@property(nonatomic, readonly, copy) NSURLRequest* request;
// Each of these throws when the task was stopped, or when called out of
// order (data before the response, anything after the end).
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
@end

WEBSHELL_WK_MACOS(10.13)
@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
@end

WEBSHELL_WK_MACOS(10.11)
@interface WKWebsiteDataStore : NSObject
+ (WKWebsiteDataStore*)defaultDataStore;
+ (WKWebsiteDataStore*)nonPersistentDataStore;
#if WEBSHELL_SDK_MACOS >= 140000
+ (WKWebsiteDataStore*)dataStoreForIdentifier:(NSUUID*)identifier WEBSHELL_WK_MACOS(14.0);
#endif
@end

WEBSHELL_WK_MACOS(10.15)
@interface WKWebpagePreferences : NSObject
@property(nonatomic) BOOL allowsContentJavaScript WEBSHELL_WK_MACOS(11.0);
@end

WEBSHELL_WK_MACOS(10.10)
@interface WKWebViewConfiguration : NSObject
@property(nonatomic, strong) WKUserContentController* userContentController;
@property(nonatomic, strong) WKWebsiteDataStore* websiteDataStore WEBSHELL_WK_MACOS(10.11);
@property(null_resettable, nonatomic, copy) WKWebpagePreferences* defaultWebpagePreferences WEBSHELL_WK_MACOS(10.15);
// Throws for a scheme that WebKit handles itself (see +handlesURLScheme:).
- (void)setURLSchemeHandler:(nullable id<WKURLSchemeHandler>)urlSchemeHandler
               forURLScheme:(NSString*)urlScheme WEBSHELL_WK_MACOS(10.13);
@end

WEBSHELL_WK_MACOS(10.10)
@interface WKNavigationAction : NSObject
@property(nonatomic, readonly, copy) WKFrameInfo* sourceFrame;
@property(nullable, nonatomic, readonly, copy) WKFrameInfo* targetFrame;
@property(nonatomic, readonly, copy) NSURLRequest* request;
@end

WEBSHELL_WK_MACOS(10.10)
@protocol WKNavigationDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
- (void)webView:(WKWebView*)webView didCommitNavigation:(null_unspecified WKNavigation*)navigation;
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView WEBSHELL_WK_MACOS(10.11);
@end

WEBSHELL_WK_MACOS(10.10)
@interface WKWebView : NSView
// Copies the configuration: it must be complete before the web view is made.
- (instancetype)initWithFrame:(NSRect)frame
                configuration:(WKWebViewConfiguration*)configuration NS_DESIGNATED_INITIALIZER;
@property(nonatomic, readonly, copy) WKWebViewConfiguration* configuration;
@property(nullable, nonatomic, weak) id<WKNavigationDelegate> navigationDelegate;
@property(nullable, nonatomic, readonly, copy) NSURL* URL;
@property(nullable, nonatomic, copy) NSString* customUserAgent WEBSHELL_WK_MACOS(10.11);
- (nullable WKNavigation*)loadRequest:(NSURLRequest*)request;
- (nullable WKNavigation*)reload;
// 1 is the page's own size; the layout follows, as with the browser's zoom.
@property(nonatomic) CGFloat pageZoom WEBSHELL_WK_MACOS(11.0);
// Run it with -runOperationModalForWindow:..., which does not block.
- (NSPrintOperation*)printOperationWithPrintInfo:(NSPrintInfo*)printInfo WEBSHELL_WK_MACOS(11.0);
+ (BOOL)handlesURLScheme:(NSString*)urlScheme WEBSHELL_WK_MACOS(10.13);
#if WEBSHELL_SDK_MACOS >= 130300
@property(nonatomic, getter=isInspectable) BOOL inspectable WEBSHELL_WK_MACOS(13.3);
#endif
@end

NS_ASSUME_NONNULL_END
