// Navigation: where a window's top frame may go (the core decides), what
// the web view reports of its pages and their process, and loading the page
// again.

#include "core/app/guard.hpp"
#include "core/window/navigation.hpp"
#include "gtk/gtk_runtime.hpp"

namespace webshell::gtk {
namespace {

gboolean onDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        NativeWindow* /*window*/) {
  return guarded("a navigation decision", [&]() -> gboolean {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && !topLevelNavigationAllowed(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  });
}

WebProcessEnd endFrom(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return WebProcessEnd::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return WebProcessEnd::ExceededMemory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return WebProcessEnd::Asked;
  }
  return WebProcessEnd::Unknown;
}

void onWebProcessTerminated(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason reason, NativeWindow* window) {
  guarded("a web process's end", [&] {
    const auto& tell = window->runtime->options().callbacks.onWebProcessTerminated;
    if (tell) tell(window->label, endFrom(reason));
  });
}

// Every document the main frame commits, the first included; a move within
// the same document is no load and not reported.
void onLoadChanged(WebKitWebView* /*view*/, WebKitLoadEvent event, NativeWindow* window) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  guarded("a page's commit", [&] {
    const auto& tell = window->runtime->options().callbacks.onPageCommitted;
    if (tell) tell(window->label);
  });
}

}  // namespace

void followNavigation(NativeWindow& window) {
  connectSignal(window.webview, "decide-policy", onDecidePolicy, &window);
  connectSignal(window.webview, "web-process-terminated", onWebProcessTerminated, &window);
  connectSignal(window.webview, "load-changed", onLoadChanged, &window);
}

Result<void> GtkRuntime::reloadWebview(std::string_view label) {
  auto w = windows_.live(label);
  if (!w) return w.error();
  webkit_web_view_reload((*w)->webview);
  return success();
}

}  // namespace webshell::gtk
