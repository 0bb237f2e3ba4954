#pragma once

#include <string_view>

namespace webshell {

// Whether a window's top frame may go to this address. A file dropped on a
// web view would otherwise replace the page with the file, so local files are
// refused; everything else is the page's business.
[[nodiscard]] bool topLevelNavigationAllowed(std::string_view address);

}  // namespace webshell
