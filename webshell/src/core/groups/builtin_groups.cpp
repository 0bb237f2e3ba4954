/*
 * Turns one ordered list of built-in groups into two things: groups bound to live application
 * parts, and plain tables of their names. Both walk the list through forEachBuiltinGroup, so a
 * group added there appears in the bridge's groups and in the catalogue alike. The tables never
 * call partsOf and so need no running application. The catalogue is derived from the table by
 * rewriting operation names as rule names.
 */
#include "core/groups/builtin_groups.hpp"

#include <map>
#include <string>

#include "webshell/bridge.hpp"

namespace webshell {
namespace {

// Every built-in group in the order the bridge lists them, each with the
// parts it is given. visit(declaration, partsOf).
template <class Visit>
void forEachBuiltinGroup(Visit&& visit) {
  // The parts structs refer to the application's own objects and not to the BuiltinParts they are
  // made from, which in the builder is a temporary.
  visit(pathGroup(), [](const BuiltinParts& p) { return PathParts{p.runtime, p.context.appConfig.identifier}; });
  visit(eventGroup(), [](const BuiltinParts& p) { return EventParts{p.events, p.channels, p.runtime}; });
  const auto windowParts = [](const BuiltinParts& p) {
    return WindowParts{p.windows, p.runtime, p.context.appConfig.windows};
  };
  visit(windowGroup(), windowParts);
  visit(webviewGroup(), windowParts);
  visit(appGroup(), [](const BuiltinParts& p) { return AppParts{p.context, p.resources}; });
  visit(resourceGroup(), [](const BuiltinParts& p) { return ResourceParts{p.resources}; });
  visit(imageGroup(), [](const BuiltinParts& p) { return ResourceParts{p.resources}; });
  visit(menuGroup(), [](const BuiltinParts& p) { return MenuParts{p.menus, p.context, p.runtime}; });
  visit(channelGroup(), [](const BuiltinParts& p) { return ChannelParts{p.channels}; });
}

// Rule names use hyphens where operations use underscores: "default_window_icon" becomes
// "allow-default-window-icon".
std::string ruleName(std::string_view op) {
  std::string rule = "allow-";
  for (char c : op) rule.push_back(c == '_' ? '-' : c);
  return rule;
}

}  // namespace

// For group "image" and operation "size" the text starts "Command image:size: ".
Error badArgs(std::string_view group, const Invocation& inv, std::string_view what) {
  return Error{"Command " + std::string(group) + ":" + inv.operation + ": " + std::string(what)};
}

Result<nlohmann::json> nullOr(const Result<void>& r) {
  if (!r) return r.error();
  return nlohmann::json(nullptr);
}

std::vector<OperationGroup> builtinGroups(const BuiltinParts& parts) {
  std::vector<OperationGroup> groups;
  // The visitor is generic because each declaration is typed by its own parts; bindGroup turns
  // them all into the one OperationGroup type.
  forEachBuiltinGroup(
      [&](const auto& declaration, const auto& partsOf) { groups.push_back(bindGroup(declaration, partsOf(parts))); });
  return groups;
}

// The entries keep string views while each declaration is gone once its visit ends, so groups and
// operations must be named by string literals.
std::vector<GroupTableEntry> builtinGroupTable() {
  std::vector<GroupTableEntry> table;
  forEachBuiltinGroup([&](const auto& declaration, const auto& /*partsOf*/) {
    GroupTableEntry entry{.name = declaration.name, .operations = {}, .defaults = {}};
    for (const auto& op : declaration.operations) {
      entry.operations.push_back(op.name);
      if (op.grant == Grant::ByDefault) entry.defaults.push_back(op.name);
    }
    table.push_back(std::move(entry));
  });
  return table;
}

CatalogueGroup catalogueGroup(std::span<const std::string_view> operations,
                              std::span<const std::string_view> defaults) {
  CatalogueGroup entry;
  for (auto op : operations) entry.rules.push_back(ruleName(op));
  for (auto op : defaults) entry.defaultSet.push_back(ruleName(op));
  return entry;
}

// emplace keeps the first entry if two groups share a name.
std::map<std::string, CatalogueGroup, std::less<>> builtinCatalogue() {
  std::map<std::string, CatalogueGroup, std::less<>> out;
  for (const auto& group : builtinGroupTable())
    out.emplace(std::string(group.name), catalogueGroup(group.operations, group.defaults));
  return out;
}

}  // namespace webshell
