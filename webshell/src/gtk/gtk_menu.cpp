// The application menu as a GtkMenuBar at the top of each window, built from
// the model. Ctrl stands for Command. Every item performs its action here, on
// the window whose menu bar or shortcut was used; none reaches the program.

#include "gtk/gtk_runtime.hpp"

#include "core/app/guard.hpp"
#include "core/menu/presentation.hpp"
#include "gtk/gtk_menu_text.hpp"

namespace webshell::gtk {
namespace {

// What an item needs when it is chosen. The window is looked up by label at
// that moment, so an item never holds on to a window that is gone.
struct ItemAction {
  GtkRuntime* runtime;
  std::string windowLabel;
  StandardItemKind kind;
  std::optional<AboutDetails> about;
};

void deleteItemAction(gpointer data, GClosure* /*closure*/) { delete static_cast<ItemAction*>(data); }

constexpr const char* kAboutDialogKey = "webshell-about-dialog";

GdkPixbuf* pixbufFrom(const RgbaImage& image) {
  // Copied: the dialog may outlive any borrowed pixels' owner.
  GBytes* bytes = g_bytes_new(image.pixels().data(), image.pixels().size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width()),
                                                static_cast<int>(image.height()), static_cast<int>(image.width() * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

void hideOnResponse(GtkDialog* dialog, gint /*response*/, void* /*unused*/) { gtk_widget_hide(GTK_WIDGET(dialog)); }

// The toolkit's about dialog with the fields the details carry, and nothing
// else of the program's. One per window, shown again when chosen again.
void showAbout(NativeWindow& w, const std::optional<AboutDetails>& details) {
  if (auto* existing = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(w.window), kAboutDialogKey))) {
    gtk_window_present(existing);
    return;
  }
  auto* dialog = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
  if (details) {
    const AboutDetails& d = *details;
    if (d.name) gtk_about_dialog_set_program_name(dialog, d.name->c_str());
    if (d.version) {
      gtk_about_dialog_set_version(dialog, d.version->c_str());
    } else if (d.shortVersion) {
      gtk_about_dialog_set_version(dialog, d.shortVersion->c_str());
    }
    if (d.authors) {
      std::vector<const char*> names;
      for (const auto& a : *d.authors) names.push_back(a.c_str());
      names.push_back(nullptr);
      gtk_about_dialog_set_authors(dialog, names.data());
    }
    if (d.comments) gtk_about_dialog_set_comments(dialog, d.comments->c_str());
    if (d.copyright) gtk_about_dialog_set_copyright(dialog, d.copyright->c_str());
    if (d.license) gtk_about_dialog_set_license(dialog, d.license->c_str());
    if (d.website) gtk_about_dialog_set_website(dialog, d.website->c_str());
    if (d.websiteLabel) gtk_about_dialog_set_website_label(dialog, d.websiteLabel->c_str());
    if (d.icon) {
      GdkPixbuf* logo = pixbufFrom(*d.icon);
      gtk_about_dialog_set_logo(dialog, logo);
      g_object_unref(logo);
    }
  }
  auto* asWindow = GTK_WINDOW(dialog);
  gtk_window_set_transient_for(asWindow, w.window);
  gtk_window_set_destroy_with_parent(asWindow, TRUE);
  // Closing the dialog hides it, so the next About shows the same one.
  connectSignal(dialog, "response", hideOnResponse, static_cast<void*>(nullptr));
  g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_object_set_data(G_OBJECT(w.window), kAboutDialogKey, dialog);
  gtk_window_present(asWindow);
}

void hideApplication() {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL && gtk_widget_get_visible(GTK_WIDGET(window))) {
      gtk_window_iconify(window);
    }
  }
  g_list_free(toplevels);
}

// The Edit items are the web view's editing commands.
struct EditingItem {
  StandardItemKind kind;
  const char* command;
};
constexpr EditingItem kEditingItems[] = {
    {StandardItemKind::Undo, WEBKIT_EDITING_COMMAND_UNDO},
    {StandardItemKind::Redo, WEBKIT_EDITING_COMMAND_REDO},
    {StandardItemKind::Cut, WEBKIT_EDITING_COMMAND_CUT},
    {StandardItemKind::Copy, WEBKIT_EDITING_COMMAND_COPY},
    {StandardItemKind::Paste, WEBKIT_EDITING_COMMAND_PASTE},
    {StandardItemKind::SelectAll, WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

void toggleFullScreen(NativeWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (full) {
    gtk_window_unfullscreen(w.window);
  } else {
    gtk_window_fullscreen(w.window);
  }
}

void perform(const ItemAction& item) {
  NativeWindow* w = item.runtime->find(item.windowLabel);
  if (!w) return;
  for (const EditingItem& editing : kEditingItems) {
    if (editing.kind == item.kind) {
      webkit_web_view_execute_editing_command(w->webview, editing.command);
      return;
    }
  }
  switch (item.kind) {
    case StandardItemKind::About:
      showAbout(*w, item.about);
      break;
    case StandardItemKind::Hide:
      hideApplication();
      break;
    case StandardItemKind::Quit:
      if (const auto& exit = item.runtime->options().callbacks.onExitRequested) exit(0);
      break;
    // As the window manager's close button: the window is asked to close.
    case StandardItemKind::CloseWindow:
      gtk_window_close(w->window);
      break;
    case StandardItemKind::ToggleFullScreen:
      toggleFullScreen(*w);
      break;
    case StandardItemKind::Minimize:
      gtk_window_iconify(w->window);
      break;
    case StandardItemKind::Zoom:
      if (gtk_window_is_maximized(w->window)) {
        gtk_window_unmaximize(w->window);
      } else {
        gtk_window_maximize(w->window);
      }
      break;
    // Editing, above; not offered on Linux, the rest.
    case StandardItemKind::Undo:
    case StandardItemKind::Redo:
    case StandardItemKind::Cut:
    case StandardItemKind::Copy:
    case StandardItemKind::Paste:
    case StandardItemKind::SelectAll:
    case StandardItemKind::Services:
    case StandardItemKind::HideOthers:
      break;
  }
}

void onActivate(GtkMenuItem* /*item*/, ItemAction* action) {
  guarded("a menu item", [&] { perform(*action); });
}

GtkWidget* makeItem(GtkRuntime& runtime, NativeWindow& w, GtkAccelGroup* accel, const StandardItem& item) {
  GtkWidget* widget = gtk_menu_item_new_with_mnemonic(gtkLabel(item.text).c_str());
  gtk_widget_set_sensitive(widget, item.enabled);
  if (item.accelerator) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(gtkAccelerator(*item.accelerator).c_str(), &key, &mods);
    if (key != 0) gtk_widget_add_accelerator(widget, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
  }
  auto* action = new ItemAction{&runtime, w.label, item.kind, item.about};
  g_signal_connect_data(widget, "activate", G_CALLBACK(onActivate), action, deleteItemAction, GConnectFlags{});
  return widget;
}

GtkWidget* buildMenuBar(GtkRuntime& runtime, NativeWindow& window, const Menu& menu, GtkAccelGroup* accel) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& submenu : menu.submenus) {
    GtkWidget* title = gtk_menu_item_new_with_mnemonic(gtkLabel(submenu.title).c_str());
    gtk_widget_set_sensitive(title, submenu.enabled);
    GtkWidget* items = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(items), accel);
    for (const MenuItem* entry : presentedItems(submenu, offeredOnLinux)) {
      GtkWidget* widget = std::holds_alternative<Separator>(*entry)
                              ? gtk_separator_menu_item_new()
                              : makeItem(runtime, window, accel, std::get<StandardItem>(*entry));
      gtk_menu_shell_append(GTK_MENU_SHELL(items), widget);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

}  // namespace

Result<void> GtkRuntime::installMenu(const Menu& menu) {
  menu_ = menu;
  return success();
}

void attachMenuBar(GtkRuntime& runtime, NativeWindow& window) {
  const auto& menu = runtime.menu();
  if (!menu) return;
  // The window keeps the group; shortcuts work while the window has focus,
  // so each one acts on the window it was pressed in.
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(window.window, accel);
  GtkWidget* bar = buildMenuBar(runtime, window, *menu, accel);
  g_object_unref(accel);
  gtk_box_pack_start(window.box, bar, FALSE, FALSE, 0);
}

}  // namespace webshell::gtk
