#pragma once

// What the default menu is built from: the application's package
// information and configuration, and the name the system reports for it.

#include <string>

#include "webshell/context.hpp"
#include "webshell/menu.hpp"

namespace webshell {

DefaultMenuSource defaultMenuSource(const AppContext& context, std::string appName);

}  // namespace webshell
