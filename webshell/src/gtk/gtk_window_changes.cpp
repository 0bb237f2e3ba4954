// A window's state and the changes the core asks for: converters and toolkit
// calls only (core/runtime.hpp says what each one means).

#include <functional>
#include <string>
#include <utility>

#include "core/app/guard.hpp"
#include "gtk/gtk_runtime.hpp"

namespace webshell::gtk {
namespace {

// GTK's lengths and coordinates are ints; the core keeps them in range.
int px(double v) { return static_cast<int>(v); }

// GTK's lengths are ints; an open side of a maximum is GTK's largest.
int toPixels(double length) { return length >= static_cast<double>(G_MAXINT) ? G_MAXINT : static_cast<int>(length); }

gboolean onPress(GtkWidget* /*widget*/, GdkEventButton* event, NativeWindow* window) {
  // Only toolkit data is copied: nothing here can throw.
  if (event->button == GDK_BUTTON_PRIMARY) {
    if (event->type == GDK_BUTTON_PRESS) {
      window->press = NativeWindow::Press{
          .button = event->button, .rootX = event->x_root, .rootY = event->y_root, .time = event->time};
    }
  }
  return FALSE;  // the page gets the press as usual
}

gboolean onRelease(GtkWidget* /*widget*/, GdkEventButton* event, NativeWindow* window) {
  if (event->button == GDK_BUTTON_PRIMARY) window->press.reset();
  return FALSE;
}

WindowState stateOf(const NativeWindow& w) {
  WindowState s;
  const char* title = gtk_window_get_title(w.window);
  s.title = title ? title : "";
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(w.window, &width, &height);
  s.innerSize = LogicalSize{static_cast<double>(width), static_cast<double>(height)};
  s.outerSize = s.innerSize;
  gtk_window_get_position(w.window, &x, &y);
  s.innerPosition = s.outerPosition = LogicalPosition{static_cast<double>(x), static_cast<double>(y)};
  s.scaleFactor = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
  s.maximized = gtk_window_is_maximized(w.window);
  s.focused = gtk_window_is_active(w.window);
  s.visible = gtk_widget_get_visible(GTK_WIDGET(w.window));
  s.resizable = gtk_window_get_resizable(w.window);

  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window))) {
    const auto state = gdk_window_get_state(gdk);
    s.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    gdk_window_get_origin(gdk, &x, &y);
    s.innerPosition = LogicalPosition{static_cast<double>(x), static_cast<double>(y)};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    s.outerPosition = LogicalPosition{static_cast<double>(frame.x), static_cast<double>(frame.y)};
    s.outerSize = LogicalSize{static_cast<double>(frame.width), static_cast<double>(frame.height)};
    if (GdkMonitor* shown = gdk_display_get_monitor_at_window(display, gdk)) monitor = shown;
  }
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    s.workArea = LogicalRect{{static_cast<double>(area.x), static_cast<double>(area.y)},
                             {static_cast<double>(area.width), static_cast<double>(area.height)}};
  }

  GtkAllocation allocation{};
  gtk_widget_get_allocation(GTK_WIDGET(w.webview), &allocation);
  int wx = 0, wy = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(w.webview), GTK_WIDGET(w.window), 0, 0, &wx, &wy);
  s.webview = LogicalRect{{static_cast<double>(wx), static_cast<double>(wy)},
                          {static_cast<double>(allocation.width), static_cast<double>(allocation.height)}};
  return s;
}

struct PrintJob {
  GtkRuntime* runtime;
  std::string label;
  GObjectPtr<WebKitPrintOperation> operation;
  std::function<void()> closed;
};

// The dialog runs its own loop until the user closes it, so it is run from
// the loop after the page has had its answer.
gboolean runPrintDialog(gpointer data) {
  guarded("the print dialog", [data] {
    auto* job = static_cast<PrintJob*>(data);
    NativeWindow* w = job->runtime->find(job->label);
    if (!w) return;
    webkit_print_operation_run_dialog(job->operation.get(), w->window);
    // The window may have gone while the dialog was open.
    if (job->runtime->find(job->label) && job->closed) job->closed();
  });
  return G_SOURCE_REMOVE;
}

void deletePrintJob(gpointer data) { delete static_cast<PrintJob*>(data); }

}  // namespace

void applyGeometryHints(NativeWindow& w) {
  GdkGeometry geometry{};
  int mask = 0;
  if (w.minSize) {
    geometry.min_width = static_cast<int>(w.minSize->width);
    geometry.min_height = static_cast<int>(w.minSize->height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (w.maxSize) {
    geometry.max_width = toPixels(w.maxSize->width);
    geometry.max_height = toPixels(w.maxSize->height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(w.window, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

void trackPresses(NativeWindow& window) {
  gtk_widget_add_events(GTK_WIDGET(window.webview), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  connectSignal(window.webview, "button-press-event", onPress, &window);
  connectSignal(window.webview, "button-release-event", onRelease, &window);
}

Result<WindowState> GtkRuntime::windowState(std::string_view label) {
  auto w = windows_.live(label);
  if (!w) return w.error();
  return stateOf(**w);
}

Result<void> GtkRuntime::changeWindow(std::string_view label, const WindowChange& change) {
  auto found = windows_.live(label);
  if (!found) return found.error();
  NativeWindow* w = *found;
  GtkWindow* window = w->window;
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, SetTitle>) {
          gtk_window_set_title(window, c.title.c_str());
        } else if constexpr (std::is_same_v<C, SetSize>) {
          gtk_window_resize(window, px(c.size.width), px(c.size.height));
        } else if constexpr (std::is_same_v<C, SetMinSize>) {
          w->minSize = c.size;
          applyGeometryHints(*w);
        } else if constexpr (std::is_same_v<C, SetMaxSize>) {
          w->maxSize = c.size;
          applyGeometryHints(*w);
        } else if constexpr (std::is_same_v<C, SetPosition>) {
          gtk_window_move(window, px(c.outer.x), px(c.outer.y));
        } else if constexpr (std::is_same_v<C, SetResizable>) {
          gtk_window_set_resizable(window, c.resizable);
        } else if constexpr (std::is_same_v<C, SetFullscreen>) {
          c.fullscreen ? gtk_window_fullscreen(window) : gtk_window_unfullscreen(window);
        } else if constexpr (std::is_same_v<C, SetMaximized>) {
          c.maximized ? gtk_window_maximize(window) : gtk_window_unmaximize(window);
        } else if constexpr (std::is_same_v<C, SetMinimized>) {
          c.minimized ? gtk_window_iconify(window) : gtk_window_deiconify(window);
        } else if constexpr (std::is_same_v<C, SetVisible>) {
          c.visible ? gtk_widget_show(GTK_WIDGET(window)) : gtk_widget_hide(GTK_WIDGET(window));
        } else if constexpr (std::is_same_v<C, FocusWindow>) {
          gtk_window_present(window);
        } else if constexpr (std::is_same_v<C, StartDragging>) {
          // A press that has ended already made a click, not a drag.
          if (!w->press) return;
          const auto press = *w->press;
          w->press.reset();
          gtk_window_begin_move_drag(window, static_cast<gint>(press.button), px(press.rootX), px(press.rootY),
                                     press.time);
        } else if constexpr (std::is_same_v<C, FocusWebview>) {
          gtk_widget_grab_focus(GTK_WIDGET(w->webview));
        } else if constexpr (std::is_same_v<C, SetWebviewZoom>) {
          webkit_web_view_set_zoom_level(w->webview, c.factor);
        } else if constexpr (std::is_same_v<C, CloseWindow>) {
          // As the window manager's close button: the window is asked to close.
          gtk_window_close(window);
        }
      },
      change);
  return success();
}

Result<void> GtkRuntime::printWebview(std::string_view label, std::function<void()> closed) {
  auto w = windows_.live(label);
  if (!w) return w.error();
  auto* job = new PrintJob{this, (*w)->label,
                           GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new((*w)->webview)),
                           std::move(closed)};
  g_idle_add_full(G_PRIORITY_DEFAULT, runPrintDialog, job, deletePrintJob);
  return success();
}

}  // namespace webshell::gtk
