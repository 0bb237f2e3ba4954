// What webshell/groups.hpp declares beside the declaration form: a call's
// error text and the catalogue.

#include <string>

#include "core/groups/builtin_groups.hpp"
#include "webshell/groups.hpp"

namespace webshell {
namespace {

// Rule names use dashes where operations use underscores: "emit_to" becomes "allow-emit-to".
std::string ruleName(std::string_view op) {
  std::string rule = "allow-";
  for (char c : op) rule.push_back(c == '_' ? '-' : c);
  return rule;
}

// Both lists go through ruleName, so a default entry is spelled exactly like its rule.
CatalogueGroup catalogueGroup(const OperationGroup& group) {
  CatalogueGroup entry;
  for (const auto& op : group.operations) entry.rules.push_back(ruleName(op));
  for (const auto& op : group.byDefault) entry.defaultSet.push_back(ruleName(op));
  return entry;
}

}  // namespace

// For group "event" and operation "listen" the text starts "Command event:listen: ", followed by
// what is wrong.
Error Call::error(std::string_view what) const {
  std::string text = "Command ";
  text += group;
  text += ':';
  text += invocation.operation;
  text += ": ";
  text += what;
  return Error{std::move(text)};
}

std::map<std::string, CatalogueGroup, std::less<>> groupCatalogue(const std::vector<OperationGroup>& more) {
  std::map<std::string, CatalogueGroup, std::less<>> out;
  for (const auto& group : listedBuiltinGroups()) out.insert_or_assign(group.name, catalogueGroup(group));
  // This loop must come second: insert_or_assign replaces the whole entry, so a group here
  // displaces a built-in one of the same name, rules and defaults together.
  for (const auto& group : more) out.insert_or_assign(group.name, catalogueGroup(group));
  return out;
}

}  // namespace webshell
