#pragma once

// Placeholder menu model: the menu work replaces this file with the full model
// (submenus, items, identifiers, accelerators, AboutDetails) and
// buildDefaultMenu.

#include <string>
#include <vector>

#include "webshell/result.hpp"

namespace webshell {

class AppHandle;

struct Menu {
  std::string id;
};

Result<Menu> buildDefaultMenu(const AppHandle& app);

}  // namespace webshell
