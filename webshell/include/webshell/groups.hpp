#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/policy.hpp"
#include "webshell/result.hpp"

namespace webshell {

class AppHandle;

// A request that passed the permission check and reached its group.
struct Invocation {
  std::string operation;     // the operation's name within its group
  nlohmann::json arguments;  // an object
  std::string windowLabel;
  std::string webviewLabel;
  // The scopes of the grants that admitted the request, then the group's
  // global scope: what the operation may touch.
  std::vector<ScopeRule> scopes;
};

using Reply = std::function<void(Result<nlohmann::json>)>;

// What serves a request: an operation group, or a command of the
// application's own. Runs on the main thread; replies exactly once, now or
// later.
using OperationHandler = std::function<void(const AppHandle&, const Invocation&, Reply)>;

// A named set of operations that web content can ask for over the bridge, and
// the scripts the group puts into every page.
struct OperationGroup {
  std::string name;
  std::vector<std::string> operations;
  std::vector<std::string_view> pageScripts;
  OperationHandler invoke;
};

}  // namespace webshell
