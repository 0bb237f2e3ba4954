#include "gtk/gtk_runtime.hpp"

namespace webshell::gtk {

// The menu bar is built from the model by the menu work; until then windows
// carry none.
void attachMenuBar(GtkRuntime& /*runtime*/, NativeWindow& /*window*/) {}

}  // namespace webshell::gtk
