// Window creation: a GtkWindow with its web view, from the core's finished
// values, and its end.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/app/guard.hpp"
#include "gtk/gtk_runtime.hpp"

namespace webshell::gtk {
namespace {

void onDestroy(GtkWidget* /*widget*/, NativeWindow* window) {
  guarded("a window's destruction", [window] { window->runtime->forget(window->label); });
}

// Pages may not open the inspector; the built application carries none.
gboolean onContextMenu(WebKitWebView* /*view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                       WebKitHitTestResult* /*hit*/, NativeWindow* /*window*/) {
  // Only toolkit calls: nothing here can throw.
  GList* items = webkit_context_menu_get_items(menu);
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
      webkit_context_menu_remove(menu, item);
      break;
    }
  }
  return FALSE;
}

void setIcon(GtkWindow* window, const RgbaImage& icon) {
  // The pixels live in read-only data for the life of the process.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(icon.pixels().data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width()),
                               static_cast<int>(icon.height()), static_cast<int>(icon.width() * 4), nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

Result<void> GtkRuntime::createWindow(const NativeWindowParams& params) {
  const WindowGeometry& geometry = params.geometry;
  const WindowSwitches& switches = params.switches;

  auto native = std::make_unique<NativeWindow>();
  NativeWindow& w = *native;
  w.runtime = this;
  w.label = params.label;
  w.minSize = geometry.minSize;
  w.maxSize = geometry.maxSize;

  w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w.window, params.title.c_str());
  gtk_window_set_default_size(w.window, static_cast<int>(geometry.size.width), static_cast<int>(geometry.size.height));
  applyGeometryHints(w);
  gtk_window_set_resizable(w.window, switches.resizable);
  gtk_window_set_deletable(w.window, switches.closable);
  gtk_window_set_decorated(w.window, switches.decorations);
  gtk_window_set_keep_above(w.window, switches.alwaysOnTop);
  gtk_window_set_keep_below(w.window, switches.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(w.window, switches.skipTaskbar);
  gtk_window_set_accept_focus(w.window, switches.focusable);
  gtk_window_set_focus_on_map(w.window, switches.focus);
  if (switches.visibleOnAllWorkspaces) gtk_window_stick(w.window);
  if (std::holds_alternative<Centered>(geometry.placement)) gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
  if (const auto* at = std::get_if<PlacedAt>(&geometry.placement)) {
    gtk_window_move(w.window, static_cast<int>(at->outer.x), static_cast<int>(at->outer.y));
  }
  if (switches.transparent) {
    GdkScreen* screen = gtk_window_get_screen(w.window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(w.window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(w.window), TRUE);
  }
  if (params.icon) setIcon(w.window, *params.icon);

  w.box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.box));

  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const auto& source : params.initScripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
    webkit_user_script_unref(script);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, params.webview.javascriptEnabled);
  webkit_settings_set_enable_developer_extras(settings, params.webview.developerExtras);
  if (params.webview.userAgent) webkit_settings_set_user_agent(settings, params.webview.userAgent->c_str());

  w.webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "settings", settings,
                                           "user-content-manager", manager.get(), nullptr));
  g_object_unref(settings);
  attachBridge(*this, w, manager.get());

  followNavigation(w);
  connectSignal(w.webview, "context-menu", onContextMenu, &w);
  connectSignal(w.window, "destroy", onDestroy, &w);
  trackPresses(w);

  attachMenuBar(*this, w);
  gtk_box_pack_end(w.box, GTK_WIDGET(w.webview), TRUE, TRUE, 0);

  webkit_web_view_load_uri(w.webview, params.startUrl.c_str());

  windows_.add(params.label, std::move(native));
  if (switches.maximized) gtk_window_maximize(w.window);
  if (switches.fullscreen) gtk_window_fullscreen(w.window);
  if (switches.visible) {
    gtk_widget_show_all(GTK_WIDGET(w.window));
    if (switches.focus) gtk_window_present(w.window);
  } else {
    gtk_widget_show_all(GTK_WIDGET(w.box));
  }
  return success();
}

}  // namespace webshell::gtk
