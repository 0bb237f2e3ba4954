#pragma once

// The framework's built-in operation groups: paths, events, windows, web
// views, the application, resources, images, menus and channels. The
// builder adds them before the facilities' groups; a facility group with the
// same name takes the place of a built-in one (see BridgeHost).

#include <string>
#include <string_view>
#include <vector>

#include "core/groups/group.hpp"
#include "core/window/window_gate.hpp"
#include "webshell/config.hpp"
#include "webshell/context.hpp"
#include "webshell/groups.hpp"

namespace webshell {

class ChannelStore;
class EventBus;
class MenuRegistry;
class ResourceTable;
class Runtime;
class WindowRegistry;

// What each group is given: exactly the parts it uses.
struct PathParts {
  const Runtime& runtime;  // the base directories
  const std::string& identifier;
};
struct EventParts {
  EventBus& events;
  ChannelStore& channels;
  Runtime& runtime;  // the process's handlers run from its loop
};
// The window and web-view groups.
struct WindowParts {
  WindowGate windows;  // every window they act on goes through it
  const std::vector<WindowSpec>& configured;
};
struct AppParts {
  const AppContext& context;
  ResourceTable& resources;
};
// The resource and image groups.
struct ResourceParts {
  ResourceTable& resources;
};
struct MenuParts {
  const MenuRegistry& menus;
  const AppContext& context;  // and the runtime's name for the application: what the default menu shows
  const Runtime& runtime;
};
struct ChannelParts {
  ChannelStore& channels;
};

GroupDeclaration<PathParts> pathGroup();
GroupDeclaration<EventParts> eventGroup();
GroupDeclaration<WindowParts> windowGroup();
GroupDeclaration<WindowParts> webviewGroup();
GroupDeclaration<AppParts> appGroup();
GroupDeclaration<ResourceParts> resourceGroup();
GroupDeclaration<ResourceParts> imageGroup();
GroupDeclaration<MenuParts> menuGroup();
GroupDeclaration<ChannelParts> channelGroup();

// The parts of the application state that the built-in groups serve; they
// outlive the groups.
struct BuiltinParts {
  const AppContext& context;
  Runtime& runtime;
  WindowRegistry& windows;
  EventBus& events;
  ChannelStore& channels;
  ResourceTable& resources;
  const MenuRegistry& menus;
};

// Every built-in group, in order, bound to its parts.
std::vector<OperationGroup> builtinGroups(const BuiltinParts& parts);
// The same as grants and the catalogue name them, serving nothing.
std::vector<OperationGroup> listedBuiltinGroups();

}  // namespace webshell
