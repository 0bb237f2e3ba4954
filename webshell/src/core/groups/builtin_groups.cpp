/*
 * Builds the list of the framework's operation groups in two forms: bound to the parts their
 * operations work with, or merely listed from their declarations. Both go through one visitor, so
 * a group added there appears in both lists at the same place.
 */
#include "core/groups/builtin_groups.hpp"

namespace webshell {
namespace {

// Every built-in group in the order the bridge lists them, each with the
// parts it is given. visit(declaration, partsOf).
template <class Visit>
void forEachBuiltinGroup(Visit&& visit) {
  visit(pathGroup(), [](const BuiltinParts& p) { return PathParts{p.runtime, p.context.appConfig.identifier}; });
  visit(eventGroup(), [](const BuiltinParts& p) { return EventParts{p.events, p.channels, p.runtime}; });
  // Shared by the window and webview groups; each binding makes a WindowGate of its own.
  const auto windowParts = [](const BuiltinParts& p) {
    return WindowParts{WindowGate(p.windows, p.runtime), p.context.appConfig.windows};
  };
  visit(windowGroup(), windowParts);
  visit(webviewGroup(), windowParts);
  visit(appGroup(), [](const BuiltinParts& p) { return AppParts{p.context, p.resources}; });
  visit(resourceGroup(), [](const BuiltinParts& p) { return ResourceParts{p.resources}; });
  visit(imageGroup(), [](const BuiltinParts& p) { return ResourceParts{p.resources}; });
  visit(menuGroup(), [](const BuiltinParts& p) { return MenuParts{p.menus, p.context, p.runtime}; });
  visit(channelGroup(), [](const BuiltinParts& p) { return ChannelParts{p.channels}; });
}

}  // namespace

// partsOf runs here, once for each group while it is bound, not on every call of an operation.
std::vector<OperationGroup> builtinGroups(const BuiltinParts& parts) {
  std::vector<OperationGroup> groups;
  forEachBuiltinGroup(
      [&](const auto& declaration, const auto& partsOf) { groups.push_back(bindGroup(declaration, partsOf(parts))); });
  return groups;
}

// Never calls partsOf, so the list can be had without any BuiltinParts.
std::vector<OperationGroup> listedBuiltinGroups() {
  std::vector<OperationGroup> groups;
  forEachBuiltinGroup(
      [&](const auto& declaration, const auto& /*partsOf*/) { groups.push_back(listedGroup(declaration)); });
  return groups;
}

}  // namespace webshell
