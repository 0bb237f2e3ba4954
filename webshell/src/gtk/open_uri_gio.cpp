// The launcher that webshell/shell.hpp declares, for the GTK backend: GIO
// knows the desktop's default handler for each scheme.

#include <gio/gio.h>

#include <string>

#include "webshell/shell.hpp"

namespace webshell {

Result<void> launchDefaultForUri(const std::string& address) {
  // GIO picks the handler for the address's scheme and passes the address as
  // a single argument; nothing goes through a shell.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::string message = "failed to open \"" + address + "\": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return Error{std::move(message)};
  }
  return success();
}

}  // namespace webshell
