#pragma once

// The scripts the framework puts into pages, compiled in from webshell/js.

#include <string_view>

namespace webshell::scripts {

// A function expression; the bridge calls it with its settings.
std::string_view bridge();
// Statements that expect window.webshell to exist.
std::string_view shellLinks();
std::string_view dragRegions();
std::string_view print();

}  // namespace webshell::scripts
