#include "core/menu/menu_registry.hpp"

namespace webshell {

std::shared_ptr<const Menu> MenuRegistry::store(Menu menu) {
  auto shared = std::make_shared<const Menu>(std::move(menu));
  std::lock_guard lock(mutex_);
  menus_.insert_or_assign(shared->id, shared);
  return shared;
}

std::shared_ptr<const Menu> MenuRegistry::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = menus_.find(id);
  return it == menus_.end() ? nullptr : it->second;
}

void MenuRegistry::setCurrent(std::shared_ptr<const Menu> menu) {
  std::lock_guard lock(mutex_);
  current_ = std::move(menu);
}

std::shared_ptr<const Menu> MenuRegistry::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

Result<std::shared_ptr<const Menu>> installAppMenu(MenuRegistry& registry, Runtime& runtime, Menu menu) {
  auto stored = registry.store(std::move(menu));
  if (auto r = runtime.installMenu(*stored); !r) return r.error();
  if (const auto* windows = stored->find(kWindowMenuId)) {
    if (auto r = runtime.setWindowsMenu(*windows); !r) return r.error();
  }
  if (const auto* help = stored->find(kHelpMenuId)) {
    if (auto r = runtime.setHelpMenu(*help); !r) return r.error();
  }
  if (const auto* services = stored->findItem(StandardItemKind::Services)) {
    if (auto r = runtime.setServicesMenu(*services); !r) return r.error();
  }
  registry.setCurrent(stored);
  return stored;
}

}  // namespace webshell
