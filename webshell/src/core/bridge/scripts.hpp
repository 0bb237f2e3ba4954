#pragma once

// The bridge script, compiled in from webshell/js.

#include <string_view>

namespace webshell::scripts {

// A function expression; the bridge calls it with its settings.
std::string_view bridge();

}  // namespace webshell::scripts
