#pragma once

// The platform backend that the build selected (WEBSHELL_BACKEND). A program
// hands its factory to the builder:
//
//   webshell::Builder builder;
//   builder.runtime(webshell::platformRuntimeFactory());

#include "webshell/app.hpp"

namespace webshell {

// Defined by the selected backend's library, which the program links.
RuntimeFactory platformRuntimeFactory();

}  // namespace webshell
