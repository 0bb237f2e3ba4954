/* The floor for start-up and memory: the least a WebKitGTK program does to
 * show the application's page in a window of the same size. Everything the
 * application spends beyond this is the framework's cost.
 *
 *   webkit-floor                      the engine's defaults
 *   webkit-floor --no-accel           hardware-acceleration policy NEVER
 *   webkit-floor --set NAME=VALUE     any other WebKitSettings property
 *                                     (boolean, enum nick, number or text)
 *   webkit-floor --cache-model NICK   the web context's cache model
 *   webkit-floor --script             the page runs one small inline script,
 *                                     as every page of a framework that must
 *                                     put its scripts in pages does
 *   webkit-floor --user-script FILE   FILE's script put into the top frame at
 *                                     the document's start (repeatable)
 *   webkit-floor --message-handler NAME
 *                                     a script message handler NAME, whose
 *                                     messages are answered with null
 *
 * The engine's environment switches (WEBKIT_DISABLE_COMPOSITING_MODE=1,
 * WEBKIT_DISABLE_DMABUF_RENDERER=1 and WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null,
 * together the fastest and smallest floor on a machine without a GPU) are
 * given in the environment by bench/startup.py.
 * The page is served from a custom scheme, as the application serves it, so
 * the comparison is not skewed by a different loading path. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "floor_page.h"

static const void* page = floorPage;
static gsize pageLength = sizeof floorPage;

static void servePage(WebKitURISchemeRequest* request, gpointer userData) {
  (void)userData;
  GInputStream* stream = g_memory_input_stream_new_from_data(page, (gssize)pageLength, NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)pageLength, "text/html");
  g_object_unref(stream);
}

/* The application's page with one script that does nothing, ahead of the
 * end of its head. */
static void useScriptPage(void) {
  static const char script[] = "<script>void 0</script>";
  const char* text = (const char*)floorPage;
  const char* head = g_strstr_len(text, (gssize)sizeof floorPage, "</head>");
  if (!head) head = text + sizeof floorPage;
  gsize before = (gsize)(head - text);
  GString* with = g_string_new_len(text, (gssize)before);
  g_string_append(with, script);
  g_string_append_len(with, head, (gssize)(sizeof floorPage - before));
  pageLength = with->len;
  page = g_string_free(with, FALSE);
}

/* NAME=VALUE onto a property of the settings; FALSE if it does not fit. */
static gboolean setProperty(GObject* object, const char* assignment) {
  const char* eq = strchr(assignment, '=');
  if (!eq) return FALSE;
  char* name = g_strndup(assignment, (gsize)(eq - assignment));
  const char* text = eq + 1;
  GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), name);
  gboolean ok = pspec != NULL;
  if (ok) {
    GValue value = G_VALUE_INIT;
    g_value_init(&value, pspec->value_type);
    if (G_IS_PARAM_SPEC_BOOLEAN(pspec)) {
      ok = !strcmp(text, "true") || !strcmp(text, "false");
      g_value_set_boolean(&value, !strcmp(text, "true"));
    } else if (G_IS_PARAM_SPEC_ENUM(pspec)) {
      GEnumValue* e = g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(pspec)->enum_class, text);
      ok = e != NULL;
      if (ok) g_value_set_enum(&value, e->value);
    } else if (G_IS_PARAM_SPEC_UINT(pspec)) {
      g_value_set_uint(&value, (guint)strtoul(text, NULL, 10));
    } else if (G_IS_PARAM_SPEC_STRING(pspec)) {
      g_value_set_string(&value, text);
    } else {
      ok = FALSE;
    }
    if (ok) g_object_set_property(object, name, &value);
    g_value_unset(&value);
  }
  g_free(name);
  return ok;
}

static gboolean answerNull(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer userData) {
  (void)manager, (void)userData;
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  WebKitSettings* settings = webkit_settings_new();
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--script") == 0) {
      useScriptPage();
    } else if (strcmp(argv[i], "--user-script") == 0 && i + 1 < argc) {
      gchar* source = NULL;
      if (!g_file_get_contents(argv[++i], &source, NULL, NULL)) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
        return 2;
      }
      WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
      webkit_user_content_manager_add_script(manager, script);
      webkit_user_script_unref(script);
      g_free(source);
    } else if (strcmp(argv[i], "--message-handler") == 0 && i + 1 < argc) {
      const char* name = argv[++i];
      char* signal = g_strconcat("script-message-with-reply-received::", name, NULL);
      g_signal_connect(manager, signal, G_CALLBACK(answerNull), NULL);
      g_free(signal);
      webkit_user_content_manager_register_script_message_handler_with_reply(manager, name, NULL);
    } else if (strcmp(argv[i], "--no-accel") == 0) {
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    } else if (strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
      if (!setProperty(G_OBJECT(settings), argv[++i])) {
        fprintf(stderr, "%s: cannot set %s\n", argv[0], argv[i]);
        return 2;
      }
    } else if (strcmp(argv[i], "--cache-model") == 0 && i + 1 < argc) {
      GEnumClass* models = g_type_class_ref(WEBKIT_TYPE_CACHE_MODEL);
      GEnumValue* model = g_enum_get_value_by_nick(models, argv[++i]);
      if (!model) {
        fprintf(stderr, "%s: no cache model %s\n", argv[0], argv[i]);
        return 2;
      }
      webkit_web_context_set_cache_model(context, (WebKitCacheModel)model->value);
      g_type_class_unref(models);
    } else {
      fprintf(stderr,
              "usage: %s [--script] [--user-script FILE]... [--message-handler NAME] [--no-accel] [--set NAME=VALUE]..."
              " [--cache-model NICK]\n",
              argv[0]);
      return 2;
    }
  }

  webkit_web_context_register_uri_scheme(context, "floor", servePage, NULL, NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "WebKit floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", manager, NULL));
  g_object_unref(settings);
  g_object_unref(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
