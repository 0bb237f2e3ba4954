#pragma once

/// @file
/// Operation groups: what web content can ask of the process over the bridge,
/// as `"<group>:<operation>"` (webshell/bridge.hpp), once the permission policy
/// lets the request pass.
///
/// A group, the framework's own or a facility's, is declared once: its name,
/// its operations, each with the handler that serves it and whether a grant
/// must name it, and the scripts it puts into every page. The bridge's table
/// of operations, its dispatch and the permission catalogue all come from
/// that declaration, so an operation cannot be listed without its handler.

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/bridge.hpp"
#include "webshell/policy.hpp"
#include "webshell/result.hpp"

namespace webshell {

class AppHandle;

/// A request that passed the permission check and reached its group.
struct Invocation {
  std::string operation;     ///< the operation's name within its group
  nlohmann::json arguments;  ///< an object
  std::string windowLabel;   ///< the window of the page that asked
  std::string webviewLabel;  ///< the web view of the page that asked
  /// The scopes of the grants that admitted the request, then the group's
  /// global scope: what the operation may touch.
  std::vector<ScopeRule> scopes;
};

/// Answers a request: with a value the page's promise resolves with, or an
/// Error whose message it rejects with. Any thread; call it exactly once.
using Reply = std::function<void(Result<nlohmann::json>)>;

/// What serves a request: an operation group, or a command of the
/// application's own. Runs on the main thread; replies exactly once, now or
/// later.
using OperationHandler = std::function<void(const AppHandle&, const Invocation&, Reply)>;

/// A group as the bridge serves it.
struct OperationGroup {
  std::string name;                     ///< what comes before the ":"
  std::vector<std::string> operations;  ///< every operation it serves
  /// Those of them that the catalogue's default set holds.
  std::vector<std::string> byDefault;
  std::vector<std::string_view> pageScripts;  ///< put into every page after the bridge script
  /// Empty: every operation is answered as not found.
  OperationHandler invoke;
};

// --- Declaring a group ------------------------------------------------------

/// Whether the catalogue's default set holds the operation (the ones that
/// only read, and the event group's), or a grant must name it.
enum class Grant { ByDefault, Explicitly };

/// One request as the handler of its operation gets it: with the name of the
/// group that declares the operation, so that no handler spells it.
struct Call {
  const Invocation& invocation;  ///< the request
  std::string_view group;        ///< the declaring group's name

  /// `"Command <group>:<operation>: <what>"`: the answer to a request that
  /// cannot be served as it asks (a bad argument, say).
  [[nodiscard]] Error error(std::string_view what) const;
};

/// A handler that answers at once, or one that answers later, exactly once,
/// through the reply. Either gets the parts of the application it serves
/// with, and nothing else; it runs on the main thread.
template <class F, class Parts>
concept AnswersAtOnce = (std::is_invocable_r_v<Result<nlohmann::json>, const F&, const Parts&, const Call&>);
template <class F, class Parts>
concept AnswersLater = (std::is_invocable_v<const F&, const Parts&, const Call&, const Reply&>);
template <class F, class Parts>
concept HandlerFor = (AnswersAtOnce<F, Parts> || AnswersLater<F, Parts>);

/// One operation of a group: its name, whether a grant must name it, and
/// its handler, which answers at once or later.
template <class Parts>
struct Operation {
  /// Every handler, as the group calls it.
  using Handler = std::function<void(const Parts&, const Call&, const Reply&)>;

  /// Only with a handler: a listed operation always has one.
  template <HandlerFor<Parts> F>
  Operation(std::string_view name, Grant grant, F handler) : name(name), grant(grant) {
    if constexpr (AnswersLater<F, Parts>) {
      this->handler = std::move(handler);
    } else {
      this->handler = [handler = std::move(handler)](const Parts& parts, const Call& call, const Reply& reply) {
        reply(handler(parts, call));
      };
    }
  }

  std::string_view name;  ///< within its group
  Grant grant;            ///< whether a grant must name it
  Handler handler;        ///< what serves it
};

/// A group as it is declared, once: the group, its operations and page
/// scripts are all derived from this.
template <class Parts>
struct GroupDeclaration {
  std::string_view name;                           ///< the group's name
  std::vector<Operation<Parts>> operations;        ///< each with its handler
  std::vector<std::string_view> pageScripts = {};  ///< put into every page

  /// Serves one invocation with these parts; an operation the group does not
  /// list is answered as not found, as the bridge answers it.
  void serve(const Parts& parts, const Invocation& invocation, const Reply& reply) const {
    for (const auto& op : operations) {
      if (op.name == invocation.operation) {
        op.handler(parts, Call{.invocation = invocation, .group = name}, reply);
        return;
      }
    }
    reply(Error{notFoundText(std::string(name) + ":" + invocation.operation)});
  }
};

/// The group as grants and the catalogue name it, not yet bound to any parts:
/// it serves nothing.
template <class Parts>
OperationGroup listedGroup(const GroupDeclaration<Parts>& declaration) {
  OperationGroup group{.name = std::string(declaration.name),
                       .operations = {},
                       .byDefault = {},
                       .pageScripts = declaration.pageScripts,
                       .invoke = {}};
  for (const auto& op : declaration.operations) {
    group.operations.emplace_back(op.name);
    if (op.grant == Grant::ByDefault) group.byDefault.emplace_back(op.name);
  }
  return group;
}

/// Makes a group's parts for one call from the application it serves.
template <class F, class Parts>
concept MakesParts = (std::is_invocable_r_v<Result<Parts>, const F&, const AppHandle&>);

/// The declaration as the bridge calls it, with its parts made for each call
/// from the application (a facility's, from the state it registered): when
/// they cannot be made, the call is answered with why.
template <class Parts, MakesParts<Parts> PartsFor>
OperationGroup bindGroup(GroupDeclaration<Parts> declaration, PartsFor partsFor) {
  OperationGroup group = listedGroup(declaration);
  group.invoke = [declaration = std::make_shared<const GroupDeclaration<Parts>>(std::move(declaration)),
                  partsFor = std::move(partsFor)](const AppHandle& app, const Invocation& invocation,
                                                  const Reply& reply) {
    Result<Parts> parts = partsFor(app);
    if (!parts) {
      reply(parts.error());
      return;
    }
    declaration->serve(*parts, invocation, reply);
  };
  return group;
}

/// The same with parts that outlive the group.
template <class Parts>
OperationGroup bindGroup(GroupDeclaration<Parts> declaration, Parts parts) {
  return bindGroup(std::move(declaration),
                   [parts = std::move(parts)](const AppHandle& /*app*/) -> Result<Parts> { return parts; });
}

// --- The catalogue ----------------------------------------------------------

/// What groups could grant, for a policy to carry: one rule per operation,
/// `"allow-<operation>"` with "_" written "-", and a default set of those that a
/// grant need not name. Every built-in group, then these (a facility's groups,
/// the last of one name standing); no decision reads it.
[[nodiscard]] std::map<std::string, CatalogueGroup, std::less<>> groupCatalogue(
    const std::vector<OperationGroup>& more = {});

}  // namespace webshell
