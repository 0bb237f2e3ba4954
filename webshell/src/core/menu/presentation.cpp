#include "core/menu/presentation.hpp"

namespace webshell {

bool offeredOnLinux(StandardItemKind kind) {
  return kind != StandardItemKind::Services && kind != StandardItemKind::HideOthers;
}

std::vector<const MenuItem*> presentedItems(const Submenu& submenu,
                                            const std::function<bool(StandardItemKind)>& offered) {
  std::vector<const MenuItem*> out;
  // A separator is kept only once a shown item follows it; of a run of them
  // the first stands for the run.
  const MenuItem* pendingSeparator = nullptr;
  for (const auto& entry : submenu.items) {
    if (std::holds_alternative<Separator>(entry)) {
      if (!out.empty() && pendingSeparator == nullptr) pendingSeparator = &entry;
      continue;
    }
    if (!offered(std::get<StandardItem>(entry).kind)) continue;
    if (pendingSeparator != nullptr) out.push_back(pendingSeparator);
    pendingSeparator = nullptr;
    out.push_back(&entry);
  }
  return out;
}

}  // namespace webshell
