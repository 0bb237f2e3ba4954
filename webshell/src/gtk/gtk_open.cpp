#include "gtk/gtk_open.hpp"

#include <gio/gio.h>

#include <memory>
#include <string_view>

#include "core/app/launch_environment.hpp"

namespace webshell::gtk {
namespace {

struct Unref {
  void operator()(GAppLaunchContext* context) const { g_object_unref(context); }
  void operator()(gchar** strings) const { g_strfreev(strings); }
  void operator()(GError* error) const { g_error_free(error); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

std::string nameOf(std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); }

// Not what the process has set since the launch: the backend sets switches of
// its own web engine in-process.
Owned<GAppLaunchContext> launchContext() {
  Owned<GAppLaunchContext> context(g_app_launch_context_new());
  Owned<gchar*> current(g_get_environ());
  for (gchar** e = current.get(); *e; ++e) g_app_launch_context_unsetenv(context.get(), nameOf(*e).c_str());
  for (char* const* e = launchEnvironment(); *e; ++e) {
    std::string_view entry(*e);
    if (auto eq = entry.find('='); eq != std::string_view::npos) {
      g_app_launch_context_setenv(context.get(), nameOf(entry).c_str(), std::string(entry.substr(eq + 1)).c_str());
    }
  }
  return context;
}

}  // namespace

Result<void> openWithDefaultApp(const std::string& address) {
  auto context = launchContext();
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), context.get(), &raw)) {
    Owned<GError> error(raw);
    return Error{"failed to open \"" + address + "\": " + (error ? error->message : "unknown error")};
  }
  return success();
}

}  // namespace webshell::gtk
