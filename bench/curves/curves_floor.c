/* The floor of the cost curves: what the page of bench/curves asks for, done
 * with WebKitGTK's bare API. The page is the one the framework's benchmark
 * shows, served from a custom scheme registered as the framework registers
 * its own.
 *
 *   curves-floor <page.html> scheme            assets answered from static memory
 *   curves-floor <page.html> bridge            a script message echo with reply
 *   curves-floor <page.html> bridge-read       the echo reading the message into
 *                                              the process and answering with a
 *                                              new string, as any bridge that
 *                                              reads its messages must
 *   curves-floor <page.html> events N EMITS    N script evaluations per event
 *
 * CURVES_CASES=<name>,... in the environment runs only those cases of the
 * bridge's (the page's names: 1m, 16m, 1k_serial...), for a profile.
 *
 * Prints one JSON line, {"page": what the page measured, "deliver_us": [...],
 * "pss_kib": N, "peak_kib": the main process's peak resident memory}, and
 * ends. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "tree_memory.h"

static gchar* page;
static gsize pageLength;
static const char* mode;
static long listeners, emits;

static unsigned char blob1k[1024], blob1m[1 << 20], blob32m[32 << 20];

static void serve(WebKitURISchemeRequest* request, gpointer userData) {
  (void)userData;
  const char* path = webkit_uri_scheme_request_get_path(request);
  const void* data = page;
  gsize length = pageLength;
  const char* type = "text/html";
  if (path && strcmp(path, "/blob-1k.js") == 0) {
    data = blob1k, length = sizeof blob1k, type = "text/javascript";
  } else if (path && strcmp(path, "/blob-1m.js") == 0) {
    data = blob1m, length = sizeof blob1m, type = "text/javascript";
  } else if (path && strcmp(path, "/blob-32m.js") == 0) {
    data = blob32m, length = sizeof blob32m, type = "text/javascript";
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(data, (gssize)length, NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, type);
  g_object_unref(stream);
}

static long long nowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static WebKitWebView* view;
static long long emittedAt;
static GString* delivered; /* microseconds, comma-separated */

static void deliverAll(long seq) {
  emittedAt = nowNs();
  for (long i = 0; i < listeners; ++i) {
    char script[256];
    snprintf(script, sizeof script,
             "deliver(%ld,{\"seq\":%ld,\"text\":\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"})",
             i, seq);
    webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
  }
}

static gboolean onMessage(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                          gpointer userData) {
  (void)manager;
  (void)userData;
  if (jsc_value_is_string(value)) {
    if (strcmp(mode, "bridge-read") != 0) {
      webkit_script_message_reply_return_value(reply, value);
      return TRUE;
    }
    /* What the engine's API costs a bridge that reads: the text in the
     * process as counted UTF-8 (jsc_value_to_string takes as long and stops
     * at a NUL), and an answer made from counted bytes (the faster of the two
     * ways to make a script string) holding the message's "args", the text
     * the framework's echo answers: the page then parses the same answer
     * under both programs (the answer's shape alone moves the page's own
     * memory work, bench/CURVES.md section 11). */
    GBytes* read = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const char* text = g_bytes_get_data(read, &size);
    const char* json = memchr(text, '\n', size);
    json = json ? json + 1 : text;
    gsize length = size - (gsize)(json - text);
    /* {"command":"curves_echo","args":{...}}, as the page's JSON.stringify
     * writes it: the members' order is the page's. */
    static const char echo[] = "{\"command\":\"curves_echo\",\"args\":";
    if (length > sizeof echo && memcmp(json, echo, sizeof echo - 1) == 0 && json[length - 1] == '}') {
      json += sizeof echo - 1;
      length -= sizeof echo;
    }
    GBytes* bytes = g_bytes_new_static(json, length);
    JSCValue* answer = jsc_value_new_string_from_bytes(jsc_value_get_context(value), bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    g_bytes_unref(read);
    return TRUE;
  }
  long long arrived = nowNs();
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* control = jsc_value_object_get_property(value, "control");
  JSCValue* args = jsc_value_object_get_property(value, "args");
  gchar* name = jsc_value_to_string(control);
  JSCValue* answer = jsc_value_new_null(context);
  if (strcmp(name, "hello") == 0) {
    int reading = strcmp(mode, "bridge-read") == 0;
    const char* only = getenv("CURVES_CASES");
    gchar* json =
        g_strdup_printf("{\"mode\":\"%s\",\"read\":%s,\"listeners\":%ld,\"emits\":%ld,\"only\":\"%s\"}",
                        reading ? "bridge" : mode, reading ? "true" : "false", listeners, emits, only ? only : "");
    g_object_unref(answer);
    answer = jsc_value_new_from_json(context, json);
    g_free(json);
  } else if (strcmp(name, "ready") == 0) {
    JSCValue* seq = jsc_value_object_get_property(args, "seq");
    webkit_script_message_reply_return_value(reply, answer);
    deliverAll((long)jsc_value_to_int32(seq));
    g_object_unref(seq);
    g_object_unref(answer);
    answer = NULL;
  } else if (strcmp(name, "done") == 0) {
    g_string_append_printf(delivered, "%s%.1f", delivered->len ? "," : "", (double)(arrived - emittedAt) / 1e3);
  } else if (strcmp(name, "report") == 0) {
    gchar* json = jsc_value_to_json(args, 0);
    printf("{\"page\":%s,\"deliver_us\":[%s],\"pss_kib\":%ld,\"peak_kib\":%ld}\n", json, delivered->str,
           treeMemoryKiB(getpid()), peakResidentKiB());
    fflush(stdout);
    g_free(json);
    gtk_main_quit();
  }
  if (answer) {
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
  }
  g_free(name);
  g_object_unref(control);
  g_object_unref(args);
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 3 || (strcmp(argv[2], "events") == 0 && argc != 5)) {
    fprintf(stderr, "usage: %s <page.html> scheme|bridge|bridge-read|events N EMITS\n", argv[0]);
    return 2;
  }
  mode = argv[2];
  if (strcmp(mode, "events") == 0) listeners = atol(argv[3]), emits = atol(argv[4]);
  GError* error = NULL;
  if (!g_file_get_contents(argv[1], &page, &pageLength, &error)) {
    fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  memset(blob1k, 'x', sizeof blob1k);
  memset(blob1m, 'x', sizeof blob1m);
  memset(blob32m, 'x', sizeof blob32m);
  delivered = g_string_new("");

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "curves", NULL);
  g_signal_connect(manager, "script-message-with-reply-received::curves", G_CALLBACK(onMessage), NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "floor://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
