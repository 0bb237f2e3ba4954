#pragma once

// The scripts the window and web-view groups put into every page, compiled
// in from webshell/js. Statements that expect window.webshell to exist.

#include <string_view>

namespace webshell::scripts {

std::string_view dragRegions();
std::string_view print();

}  // namespace webshell::scripts
