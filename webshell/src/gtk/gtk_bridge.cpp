#include "gtk/gtk_runtime.hpp"

namespace webshell::gtk {

// The message bridge is attached by the bridge work; until then pages have no
// way to reach the process.
void attachBridge(GtkRuntime& /*runtime*/, NativeWindow& /*window*/, WebKitUserContentManager* /*manager*/) {}

}  // namespace webshell::gtk
