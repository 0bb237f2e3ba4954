#pragma once

// What a platform without AppKit's application menu shows of the model.

#include <functional>
#include <vector>

#include "webshell/menu.hpp"

namespace webshell {

// Linux has no system Services menu, and hiding other applications' windows
// is the window manager's business, not ours: both items are left out there.
bool offeredOnLinux(StandardItemKind kind);

// The submenu's entries that the platform shows. Items it does not offer are
// left out, and so are the separators that would then stand first, last or
// next to another separator.
std::vector<const MenuItem*> presentedItems(const Submenu& submenu,
                                            const std::function<bool(StandardItemKind)>& offered);

}  // namespace webshell
