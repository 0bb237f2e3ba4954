#include <vector>

#include "webshell/groups.hpp"

namespace webshell {

// The framework's built-in operation groups, by name. Their operations are
// filled in by the bridge.
std::vector<OperationGroup> builtinGroups() {
  std::vector<OperationGroup> groups;
  for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image", "menu", "channel"}) {
    groups.push_back(OperationGroup{.name = name, .operations = {}, .pageScripts = {}, .invoke = {}});
  }
  return groups;
}

}  // namespace webshell
