#pragma once

// The framework's record of the menus it has built, and the installation of
// the application menu.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/runtime.hpp"
#include "webshell/menu.hpp"

namespace webshell {

class MenuRegistry {
 public:
  // Keeps the menu under its identifier, replacing one stored there before.
  std::shared_ptr<const Menu> store(Menu menu);
  [[nodiscard]] std::shared_ptr<const Menu> find(std::string_view id) const;

  void setCurrent(std::shared_ptr<const Menu> menu);
  // The application's current menu; null before one is installed.
  [[nodiscard]] std::shared_ptr<const Menu> current() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const Menu>, std::less<>> menus_;
  std::shared_ptr<const Menu> current_;
};

// Stores the menu, makes it the main menu, registers its windows and help
// submenus and its services item when it has them, and records it as the current menu. A failure
// of the platform leaves the current menu as it was.
Result<std::shared_ptr<const Menu>> installAppMenu(MenuRegistry& registry, Runtime& runtime, Menu menu);

}  // namespace webshell
