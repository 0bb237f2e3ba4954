#pragma once

/// @file
/// The platform backend that the build selected (WEBSHELL_BACKEND). A program
/// hands its factory to the builder:
///
/// ```
///   webshell::Builder builder;
///   builder.runtime(webshell::platformRuntimeFactory());
/// ```

#include <span>

#include "webshell/app.hpp"
#include "webshell/resource_limits.hpp"

namespace webshell {

/// Defined by the selected backend's library, which the program links.
RuntimeFactory platformRuntimeFactory();

/// The limits that the backend's web engine needs to start, for
/// checkResourceFloors() first thing in main.
std::span<const ResourceFloor> platformResourceFloors();

}  // namespace webshell
