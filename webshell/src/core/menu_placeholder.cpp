#include "webshell/app.hpp"
#include "webshell/menu.hpp"

namespace webshell {

// An empty menu bar until the menu model is in place.
Result<Menu> buildDefaultMenu(const AppHandle& /*app*/) { return Menu{.id = "0"}; }

}  // namespace webshell
