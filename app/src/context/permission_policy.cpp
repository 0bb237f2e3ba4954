#include "context/permission_policy.hpp"

namespace ferroglen {

webshell::PermissionPolicy makePermissionPolicy() {
  return webshell::PermissionPolicy{
      .catalogue = {},
      .allowed = {},
      .denied = {},
      .commandScopes = {},
      .globalScopes = {},
      .checkAppCommands = false,
  };
}

}  // namespace ferroglen
