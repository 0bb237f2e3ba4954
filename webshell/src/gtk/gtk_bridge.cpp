#include <jsc/jsc.h>

#include <memory>
#include <string>
#include <utility>

#include "core/app/guard.hpp"
#include "core/bridge/json_codec.hpp"
#include "gtk/gtk_runtime.hpp"
#include "webshell/bridge.hpp"

namespace webshell::gtk {
namespace {

// Which window a content manager belongs to, by label: the window may be
// gone by the time a late message arrives.
struct BridgeTarget {
  GtkRuntime* runtime;
  std::string label;
};

void deleteTarget(gpointer data, GClosure* /*closure*/) { delete static_cast<BridgeTarget*>(data); }

BridgeText messageText(JSCValue* value) {
  // The bridge script posts text. Anything else cannot carry the key; its
  // JSON form is what the core then drops.
  if (!jsc_value_is_string(value)) {
    char* json = jsc_value_to_json(value, 0);
    std::string out = json ? json : "";
    g_free(json);
    return out;
  }
  // Counted, so that a NUL in the text is read as part of it, and held as
  // the engine made it: a large message is not copied again.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return BridgeText::adopt(std::string_view(data ? data : "", size), std::shared_ptr<GBytes>(bytes, g_bytes_unref));
}

// The engine's reply to one message, held by its reference count: a
// responder released without an answer lets WebKit settle the page's
// promise with its default.
class HeldReply {
 public:
  explicit HeldReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  HeldReply(const HeldReply& other) : HeldReply(other.reply_) {}
  HeldReply(HeldReply&& other) noexcept : reply_(std::exchange(other.reply_, nullptr)) {}
  HeldReply& operator=(const HeldReply&) = delete;
  HeldReply& operator=(HeldReply&&) = delete;
  ~HeldReply() {
    if (reply_) webkit_script_message_reply_unref(reply_);
  }
  [[nodiscard]] WebKitScriptMessageReply* get() const { return reply_; }

 private:
  WebKitScriptMessageReply* reply_;
};

void answer(WebKitScriptMessageReply* reply, JSCContext* context, BridgeReply result) {
  if (result.kind == BridgeReply::Kind::Refusal) {
    webkit_script_message_reply_return_error_message(reply, result.refusalMessage().c_str());
    return;
  }
  // The JSON text itself, which the bridge script parses in the page: the
  // engine's reply carries one string faster than it walks a value's
  // properties, and nothing is parsed here. The engine makes its string from
  // counted bytes several times faster than from a C string (a third of a
  // millisecond against three for a megabyte); it copies them, so the text
  // need not outlive the call.
  GBytes* bytes = g_bytes_new_static(result.text.data(), result.text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  json_codec::recycle(std::move(result.text));
}

gboolean onMessage(WebKitUserContentManager* /*manager*/, JSCValue* value, WebKitScriptMessageReply* reply,
                   BridgeTarget* target) {
  return guarded("a bridge message", [&]() -> gboolean {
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

    auto respond = [held = HeldReply(reply), context = GObjectPtr<JSCContext>::ref(jsc_value_get_context(value))](
                       BridgeReply result) { answer(held.get(), context.get(), std::move(result)); };
    deliver(std::move(message), std::move(respond));
    return TRUE;
  });
}

}  // namespace

void attachBridge(GtkRuntime& runtime, NativeWindow& window, WebKitUserContentManager* manager) {
  const std::string name(kBridgeHandlerName);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(), nullptr)) return;
  const std::string signal = "script-message-with-reply-received::" + name;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(onMessage), new BridgeTarget{&runtime, window.label},
                        deleteTarget, GConnectFlags{});
}

}  // namespace webshell::gtk
