// The event group: page listeners, and events that pages emit to other pages
// and to the process (webshell/events.hpp).

#include "core/groups/builtin_groups.hpp"
#include "core/state/channels.hpp"
#include "core/state/events.hpp"

namespace webshell {
namespace {

using nlohmann::json;

Result<std::string> eventName(const Invocation& inv) {
  return requiredArgument<std::string>("event", inv, "event", "\"event\" must be an event name");
}

Result<PageEvent> eventOf(const Invocation& inv) {
  auto name = eventName(inv);
  if (!name) return name.error();
  auto payload = inv.arguments.find("payload");
  return PageEvent{.name = std::move(*name),
                   .payload = payload == inv.arguments.end() ? json(nullptr) : *payload,
                   .source = inv.webviewLabel};
}

}  // namespace

GroupDeclaration<EventParts> eventGroup() {
  return {.name = "event",
          .operations = {
              {"listen", Grant::ByDefault,
               [](const EventParts& p, const Invocation& inv) -> Result<json> {
                 auto name = eventName(inv);
                 if (!name) return name.error();
                 auto id = p.events.listenPage(p.channels, std::move(*name), inv.webviewLabel);
                 if (!id) return id.error();
                 return json{{"id", *id}};
               }},
              {"unlisten", Grant::ByDefault,
               [](const EventParts& p, const Invocation& inv) -> Result<json> {
                 auto id = requiredArgument<std::uint64_t>("event", inv, "id", "\"id\" must be a listener number");
                 if (!id) return id.error();
                 if (!p.events.unlistenPage(p.channels, *id, inv.webviewLabel)) {
                   return Error{"listener " + std::to_string(*id) + " not found"};
                 }
                 return json(nullptr);
               }},
              {"emit", Grant::ByDefault,
               [](const EventParts& p, const Invocation& inv) -> Result<json> {
                 auto event = eventOf(inv);
                 if (!event) return event.error();
                 return nullOr(p.events.dispatch(std::move(*event), AllListeners{}, p.runtime));
               }},
              {"emit_to", Grant::ByDefault, [](const EventParts& p, const Invocation& inv) -> Result<json> {
                 auto target =
                     requiredArgument<std::string>("event", inv, "target", "\"target\" must be a web view's label");
                 if (!target) return target.error();
                 auto event = eventOf(inv);
                 if (!event) return event.error();
                 return nullOr(p.events.dispatch(std::move(*event), OneWebview{std::move(*target)}, p.runtime));
               }}}};
}

}  // namespace webshell
