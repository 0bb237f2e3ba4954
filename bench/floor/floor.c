/* The floor for start-up and memory: the least a WebKitGTK program does to
 * show the application's page in a window of the same size. Everything the
 * application spends beyond this is the framework's cost.
 *
 *   webkit-floor              the engine's defaults
 *   webkit-floor --no-accel   hardware-accelerated compositing off
 *
 * The page is served from a custom scheme, as the application serves it, so
 * the comparison is not skewed by a different loading path. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <string.h>

#include "floor_page.h"

static void servePage(WebKitURISchemeRequest* request, gpointer userData) {
  (void)userData;
  GInputStream* stream = g_memory_input_stream_new_from_data(floorPage, (gssize)sizeof floorPage, NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)sizeof floorPage, "text/html");
  g_object_unref(stream);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  gboolean noAccel = FALSE;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--no-accel") == 0) {
      noAccel = TRUE;
    } else {
      fprintf(stderr, "usage: %s [--no-accel]\n", argv[0]);
      return 2;
    }
  }

  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "floor", servePage, NULL, NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "WebKit floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = webkit_web_view_new();
  if (noAccel) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
