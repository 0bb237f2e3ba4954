// The private scheme: every request the web context gets under it is
// answered from the core's resolver, with its status, headers and body.

#include <libsoup/soup.h>

#include <string>

#include "core/app/guard.hpp"
#include "gtk/gtk_runtime.hpp"

namespace webshell::gtk {
namespace {

void answerRequest(WebKitURISchemeRequest* request, gpointer data) {
  guarded("the private scheme", [&] {
    auto* runtime = static_cast<GtkRuntime*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const SchemeResponse answer = runtime->options().callbacks.onSchemeRequest(uri ? uri : "");

    // Table content lives in constant data for the life of the process and
    // goes to the engine as it is; only an error text is copied.
    const Bytes body = answer.bodyBytes();
    GBytes* bytes =
        answer.bodyIsStatic() ? g_bytes_new_static(body.data(), body.size()) : g_bytes_new(body.data(), body.size());
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);

    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    const std::string contentType(answer.contentType);
    webkit_uri_scheme_response_set_content_type(response.get(), contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const HttpHeader& header : answer.headers()) {
      soup_message_headers_append(headers, std::string(header.name).c_str(), std::string(header.value).c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  });
}

}  // namespace

void serveScheme(GtkRuntime& runtime, WebKitWebContext* context) {
  const char* scheme = runtime.options().schemeName.c_str();
  webkit_web_context_register_uri_scheme(context, scheme, answerRequest, &runtime, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace webshell::gtk
