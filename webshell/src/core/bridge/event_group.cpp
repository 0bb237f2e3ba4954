// The event group: page listeners, and events that pages emit to other pages
// and to the process (webshell/events.hpp).

#include "core/bridge/channels.hpp"
#include "core/bridge/events.hpp"
#include "core/bridge/group_handlers.hpp"
#include "webshell/app.hpp"

namespace webshell {
namespace {

using nlohmann::json;

Result<PageEvent> eventOf(const Invocation& inv) {
  auto name = textArg(inv.arguments, "event");
  if (!name) return badArgs("event", inv, "\"event\" must be an event name");
  auto payload = inv.arguments.find("payload");
  return PageEvent{.name = std::move(*name),
                   .payload = payload == inv.arguments.end() ? json(nullptr) : *payload,
                   .source = inv.webviewLabel};
}

}  // namespace

GroupHandlers eventHandlers() {
  return {
      {"listen",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto name = textArg(inv.arguments, "event");
         if (!name) return badArgs("event", inv, "\"event\" must be an event name");
         auto id = EventBus::of(app)->listenPage(*ChannelStore::of(app), std::move(*name), inv.webviewLabel);
         if (!id) return id.error();
         return json{{"id", *id}};
       }},
      {"unlisten",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto id = unsignedArg(inv.arguments, "id");
         if (!id) return badArgs("event", inv, "\"id\" must be a listener number");
         if (!EventBus::of(app)->unlistenPage(*ChannelStore::of(app), *id, inv.webviewLabel)) {
           return Error{"listener " + std::to_string(*id) + " not found"};
         }
         return json(nullptr);
       }},
      {"emit",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto event = eventOf(inv);
         if (!event) return event.error();
         return nullOr(dispatchEvent(app, std::move(*event), AllListeners{}));
       }},
      {"emit_to",
       [](const AppHandle& app, const Invocation& inv) -> Result<json> {
         auto target = textArg(inv.arguments, "target");
         if (!target) return badArgs("event", inv, "\"target\" must be a web view's label");
         auto event = eventOf(inv);
         if (!event) return event.error();
         return nullOr(dispatchEvent(app, std::move(*event), OneWebview{std::move(*target)}));
       }},
  };
}

}  // namespace webshell
