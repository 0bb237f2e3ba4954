// The event group: page listeners, and events that pages emit to other pages
// and to the process (webshell/events.hpp).

#include "core/groups/builtin_groups.hpp"
#include "core/state/channels.hpp"
#include "core/state/events.hpp"

namespace webshell {
namespace {

using nlohmann::json;

// An absent "event" and one that is not a string get the same answer, because argument gives none
// for both. An empty string passes here.
Result<std::string> eventName(const Call& call) {
  return requiredArgument<std::string>(call, "event", "\"event\" must be an event name");
}

// The reference points either into the call's own arguments or at the static null, so it must not
// be kept longer than the call. An absent payload and an explicit null reach the listeners alike.
const json& payloadOf(const Call& call) {
  static const json none(nullptr);
  auto payload = call.invocation.arguments.find("payload");
  return payload == call.invocation.arguments.end() ? none : *payload;
}

// Both emit operations end here and differ only in the listeners they pass. The source is the
// label the invocation carries, not an argument, and a bad name returns before anything is
// dispatched.
Result<void> emit(const EventParts& p, const Call& call, const std::variant<AllListeners, OneWebview>& to) {
  auto name = eventName(call);
  if (!name) return name.error();
  return p.events.dispatch(
      p.channels, EmittedEvent{.name = *name, .payload = payloadOf(call), .source = call.invocation.webviewLabel}, to,
      p.runtime);
}

}  // namespace

GroupDeclaration<EventParts> eventGroup() {
  return {
      .name = "event",
      .operations = {
          {"listen", Grant::ByDefault,
           [](const EventParts& p, const Call& call) -> Result<json> {
             auto name = eventName(call);
             if (!name) return name.error();
             // The listener is tied to the calling web view's label, and the number answered is
             // what "unlisten" expects back.
             auto id = p.events.listenPage(p.channels, std::move(*name), call.invocation.webviewLabel);
             if (!id) return id.error();
             return json{{"id", *id}};
           }},
          {"unlisten", Grant::ByDefault,
           [](const EventParts& p, const Call& call) -> Result<json> {
             auto id = requiredArgument<std::uint64_t>(call, "id", "\"id\" must be a listener number");
             if (!id) return id.error();
             // The label goes along with the number, so the lookup takes both the listener and its
             // web view into account.
             if (!p.events.unlistenPage(p.channels, *id, call.invocation.webviewLabel)) {
               return Error{"listener " + std::to_string(*id) + " not found"};
             }
             return json(nullptr);
           }},
          {"emit", Grant::ByDefault,
           [](const EventParts& p, const Call& call) -> Result<json> { return nullOr(emit(p, call, AllListeners{})); }},
          {"emit_to", Grant::ByDefault, [](const EventParts& p, const Call& call) -> Result<json> {
             // Read before the event name, so a call with both wrong hears about "target" first.
             // Only the type is checked here.
             auto target = requiredArgument<std::string>(call, "target", "\"target\" must be a web view's label");
             if (!target) return target.error();
             return nullOr(emit(p, call, OneWebview{std::move(*target)}));
           }}}};
}

}  // namespace webshell
