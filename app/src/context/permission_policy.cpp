#include "context/permission_policy.hpp"

#include <string>

#include "webshell/bridge.hpp"
#include "webshell/shell.hpp"

namespace ferroglen {

// Nothing is granted, nothing denied, no scope defined; the catalogue of
// what the groups could grant is carried but no entry refers to it.
webshell::PermissionPolicy makePermissionPolicy() {
  auto catalogue = webshell::builtinCatalogue();
  catalogue.emplace(std::string(webshell::kShellFacilityName),
                    webshell::catalogueGroup(webshell::kShellOperations, webshell::kShellDefaultOperations));
  return webshell::PermissionPolicy{
      .catalogue = std::move(catalogue),
      .allowed = {},
      .denied = {},
      .commandScopes = {},
      .globalScopes = {},
      .checkAppCommands = false,
  };
}

}  // namespace ferroglen
