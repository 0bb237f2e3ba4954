#pragma once

// How a built-in group is declared: its name, its page scripts and its
// operations, each with its handler. The bridge's group, the table of names
// and the permission catalogue all come from that one declaration, so an
// operation cannot be listed without the handler that serves it.
//
// A handler gets the parts of the application it uses and nothing else,
// runs on the main thread and answers at once.

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/bridge.hpp"
#include "webshell/groups.hpp"
#include "webshell/result.hpp"

namespace webshell {

// Whether the catalogue's default set holds the operation (the ones that
// only read, and the event group's), or a grant must name it.
enum class Grant { ByDefault, Explicitly };

// Something that serves an operation with the parts of type Parts.
template <class F, class Parts>
concept HandlerFor = (std::is_invocable_r_v<Result<nlohmann::json>, const F&, const Parts&, const Invocation&>);

template <class Parts>
struct Operation {
  using Handler = std::function<Result<nlohmann::json>(const Parts&, const Invocation&)>;

  // Only with a handler: a listed operation always has one.
  template <HandlerFor<Parts> F>
  Operation(std::string_view name, Grant grant, F handler) : name(name), grant(grant), handler(std::move(handler)) {}

  std::string_view name;
  Grant grant;
  Handler handler;
};

template <class Parts>
struct GroupDeclaration {
  std::string_view name;
  std::vector<Operation<Parts>> operations;
  std::vector<std::string_view> pageScripts = {};
};

// The declaration as the bridge calls it, bound to its parts, which outlive
// the group. An operation the group does not list is answered as not found,
// as the bridge answers it.
template <class Parts>
OperationGroup bindGroup(const GroupDeclaration<Parts>& declaration, Parts parts) {
  using Handlers = std::map<std::string, typename Operation<Parts>::Handler, std::less<>>;
  auto handlers = std::make_shared<Handlers>();
  OperationGroup group{
      .name = std::string(declaration.name), .operations = {}, .pageScripts = declaration.pageScripts, .invoke = {}};
  for (const auto& op : declaration.operations) {
    group.operations.emplace_back(op.name);
    handlers->emplace(std::string(op.name), op.handler);
  }
  group.invoke = [name = group.name, handlers, parts = std::move(parts)](const AppHandle&, const Invocation& inv,
                                                                         const Reply& reply) {
    auto it = handlers->find(inv.operation);
    if (it == handlers->end()) {
      reply(Error{notFoundText(name + ":" + inv.operation)});
      return;
    }
    reply(it->second(parts, inv));
  };
  return group;
}

// "Command <group>:<operation>: <what>"
Error badArgs(std::string_view group, const Invocation& inv, std::string_view what);

// The argument as a number (double), a text (std::string), a boolean or an
// unsigned integer (std::uint64_t); none when it is absent or of another type.
template <class T>
std::optional<T> argument(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  bool fits = false;
  if constexpr (std::is_same_v<T, double>) fits = it->is_number();
  if constexpr (std::is_same_v<T, std::string>) fits = it->is_string();
  if constexpr (std::is_same_v<T, bool>) fits = it->is_boolean();
  if constexpr (std::is_same_v<T, std::uint64_t>) fits = it->is_number_unsigned();
  if (!fits) return std::nullopt;
  return it->get<T>();
}

// The argument, or the group's "Command ...: <what>" answer without it.
template <class T>
Result<T> requiredArgument(std::string_view group, const Invocation& inv, const char* key, std::string_view what) {
  auto value = argument<T>(inv.arguments, key);
  if (!value) return badArgs(group, inv, what);
  return std::move(*value);
}

Result<nlohmann::json> nullOr(const Result<void>& r);

}  // namespace webshell
