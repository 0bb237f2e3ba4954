#include "context/permission_policy.hpp"

#include "webshell/groups.hpp"
#include "webshell/shell.hpp"

namespace ferroglen {

// Nothing is granted, nothing denied, no scope defined; the catalogue of
// what the groups could grant, the shell facility's among them, is carried
// but no entry refers to it.
webshell::PermissionPolicy makePermissionPolicy() {
  return webshell::PermissionPolicy{
      .catalogue = webshell::groupCatalogue({webshell::ShellFacility::group()}),
      .allowed = {},
      .denied = {},
      .commandScopes = {},
      .globalScopes = {},
      .checkAppCommands = false,
  };
}

}  // namespace ferroglen
