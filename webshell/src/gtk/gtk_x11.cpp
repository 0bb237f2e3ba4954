// What is X11's own: its lost connection and its 16-bit coordinates. Xlib's
// macros stay in this file.

#include <optional>
#include <string>

#include "gtk/gtk_runtime.hpp"
#include "webshell/fatal.hpp"

// Last, so that Xlib's macros meet none of our headers.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace webshell::gtk {
namespace {

#ifdef GDK_WINDOWING_X11
// Xlib calls this on the thread that found the connection gone and ends the
// process if it returns; fatal() never does.
int onConnectionLost(Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  fatal(std::string("webshell: lost the connection to the display ") + (name ? name : ""));
}
#endif

}  // namespace

// Losing the display is fatal for a toolkit program. GDK ends the process
// with status 1 and, on X11, nothing said; this says so and ends it as every
// other fatal failure does.
void reportDisplayLoss(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  // After GDK has opened the display: it sets a handler of its own then.
  if (GDK_IS_X11_DISPLAY(display)) XSetIOErrorHandler(onConnectionLost);
#else
  (void)display;
#endif
}

std::optional<double> GtkRuntime::placeableCoordinateLimit() const {
#ifdef GDK_WINDOWING_X11
  // A window's position goes over the wire as a signed 16-bit number; past
  // it, the window lands somewhere else.
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) return 32767;
#endif
  return std::nullopt;
}

}  // namespace webshell::gtk
