#include <jsc/jsc.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/bridge/bridge_host.hpp"
#include "gtk/gtk_runtime.hpp"

namespace webshell::gtk {
namespace {

// Which window a content manager belongs to, by label: the window may be
// gone by the time a late message arrives.
struct BridgeTarget {
  GtkRuntime* runtime;
  std::string label;
};

void deleteTarget(gpointer data, GClosure* /*closure*/) { delete static_cast<BridgeTarget*>(data); }

std::string messageText(JSCValue* value) {
  // The bridge script posts text. Anything else cannot carry the key; its
  // JSON form is what the core then drops.
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const Result<nlohmann::json>& result) {
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
    return;
  }
  // Text that is not UTF-8 must not stop the answer: it is replaced.
  const std::string json = result.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  JSCValue* value = jsc_value_new_from_json(context, json.c_str());
  if (!value) value = jsc_value_new_null(context);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

gboolean onMessage(WebKitUserContentManager* /*manager*/, JSCValue* value, WebKitScriptMessageReply* reply,
                   BridgeTarget* target) {
  NativeWindow* window = target->runtime->find(target->label);
  const auto& deliver = target->runtime->options().callbacks.onBridgeMessage;
  if (!window || !deliver) return FALSE;

  // The origin comes from the view's own record of its address, never from
  // the message.
  const char* uri = webkit_web_view_get_uri(window->webview);
  BridgeMessage message{
      .windowLabel = target->label,
      .webviewLabel = target->label,
      .pageUrl = uri ? uri : "",
      .body = messageText(value),
  };

  // The reply is held by the responder; a responder released without an
  // answer lets WebKit settle the page's promise with its default.
  auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                        webkit_script_message_reply_unref);
  auto context = GObjectPtr<JSCContext>::ref(jsc_value_get_context(value));
  BridgeResponder respond = [held, context](std::optional<Result<nlohmann::json>> result) {
    if (result) answer(held.get(), context.get(), *result);
  };

  try {
    deliver(std::move(message), std::move(respond));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "webshell: bridge request failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "webshell: bridge request failed\n");
  }
  return TRUE;
}

}  // namespace

void attachBridge(GtkRuntime& runtime, NativeWindow& window, WebKitUserContentManager* manager) {
  const std::string name(BridgeHost::kHandlerName);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(), nullptr)) return;
  const std::string signal = "script-message-with-reply-received::" + name;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(onMessage), new BridgeTarget{&runtime, window.label},
                        deleteTarget, GConnectFlags{});
}

}  // namespace webshell::gtk
