// The event loop: GTK's main loop, its first event and work posted to it.

#include <functional>
#include <thread>

#include "core/app/guard.hpp"
#include "gtk/gtk_runtime.hpp"

namespace webshell::gtk {
namespace {

struct PostedWork {
  std::function<void()> work;
};

gboolean runPosted(gpointer data) {
  guarded("work posted to the main thread", [data] { static_cast<PostedWork*>(data)->work(); });
  return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data) { delete static_cast<PostedWork*>(data); }

}  // namespace

bool GtkRuntime::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void GtkRuntime::post(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, new PostedWork{std::move(work)}, deletePosted);
}

int GtkRuntime::run() {
  // The first thing the loop dispatches: create the configured windows and
  // run the set-up hook before any other event is handled.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        guarded("the first event", [data] {
          auto* self = static_cast<GtkRuntime*>(data);
          if (self->options_.callbacks.onFirstEvent) self->options_.callbacks.onFirstEvent();
        });
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  if (!quitRequested_) gtk_main();
  return status_;
}

void GtkRuntime::quit(int status) {
  status_ = status;
  quitRequested_ = true;
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace webshell::gtk
