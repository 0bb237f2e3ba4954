/* The floor for the bridge round trip: a bare script message handler with
 * reply that answers every message with the message itself. The page is the
 * same file the framework's benchmark shows, served from a custom scheme as
 * the framework serves its own, so only the bridge differs.
 *
 *   bridge-echo-floor <page.html>
 *
 * Every message's arrival is stamped here, in the process: the page sends
 * the next request as soon as the last one settles, so the time between two
 * arrivals is one full round trip, measured with the system's monotonic clock
 * (the page's own clock is coarsened to a millisecond). A message "REPORT
 * <json>" names how many arrivals were warm-up; the round trips after them
 * are summarised on standard output and the program ends. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "round_trips.h"

static gchar* page;
static gsize pageLength;

static void servePage(WebKitURISchemeRequest* request, gpointer userData) {
  (void)userData;
  GInputStream* stream = g_memory_input_stream_new_from_data(page, (gssize)pageLength, NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)pageLength, "text/html");
  g_object_unref(stream);
}

static RoundTrips trips;

static gboolean onMessage(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                          gpointer userData) {
  (void)manager;
  (void)userData;
  roundTripsStamp(&trips);
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    if (g_str_has_prefix(text, "REPORT ")) {
      roundTripsPrint(&trips, atol(text + strlen("REPORT ")));
      g_free(text);
      gtk_main_quit();
      return TRUE;
    }
    g_free(text);
  }
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    fprintf(stderr, "usage: %s <page.html>\n", argv[0]);
    return 2;
  }
  GError* error = NULL;
  if (!g_file_get_contents(argv[1], &page, &pageLength, &error)) {
    fprintf(stderr, "%s\n", error->message);
    return 1;
  }

  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "floor", servePage, NULL, NULL);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", NULL);
  g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(onMessage), NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
