#pragma once

// The framework's built-in operation groups: paths, events, windows, web
// views, the application, resources, images, menus and channels. The
// builder adds them before the facilities' groups; a facility group with the
// same name takes the place of a built-in one (see BridgeHost).

#include <vector>

#include "webshell/groups.hpp"

namespace webshell {

std::vector<OperationGroup> builtinGroups();

}  // namespace webshell
