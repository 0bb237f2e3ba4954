#pragma once

#include "webshell/policy.hpp"

namespace ferroglen {

// This product grants web content nothing.
webshell::PermissionPolicy makePermissionPolicy();

}  // namespace ferroglen
