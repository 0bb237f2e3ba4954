#include "context/permission_policy.hpp"

#include "webshell/bridge.hpp"

namespace ferroglen {

// Nothing is granted, nothing denied, no scope defined; the catalogue of
// what the groups could grant is carried but no entry refers to it.
webshell::PermissionPolicy makePermissionPolicy() {
  return webshell::PermissionPolicy{
      .catalogue = webshell::builtinCatalogue(),
      .allowed = {},
      .denied = {},
      .commandScopes = {},
      .globalScopes = {},
      .checkAppCommands = false,
  };
}

}  // namespace ferroglen
