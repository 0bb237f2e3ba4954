#include "core/state/events.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "core/runtime.hpp"
#include "webshell/bridge.hpp"

namespace webshell {

Result<void> checkEventName(std::string_view name) {
  if (name.empty() || name.size() > kMaxEventNameLength) {
    return Error{"an event name has 1 to " + std::to_string(kMaxEventNameLength) + " characters"};
  }
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return Error{"an event name is made of letters, digits and \"-\", \"/\", \":\", \"_\""};
  }
  return success();
}

Error droppedEventError(std::string_view event, std::size_t dropped) {
  return Error{"event " + std::string(event) + " was dropped for " + std::to_string(dropped) +
               (dropped == 1 ? " listener" : " listeners") + " whose queue is full"};
}

Result<std::uint64_t> EventBus::listenPage(ChannelStore& channels, std::string event, std::string owner) {
  if (auto r = checkEventName(event); !r) return r.error();
  auto channel = channels.open(owner);
  if (!channel) return channel.error();
  std::uint64_t id = channel->id();
  std::lock_guard lock(mutex_);
  pages_.insert_or_assign(id, PageListener{.event = std::move(event), .owner = std::move(owner)});
  return id;
}

bool EventBus::unlistenPage(ChannelStore& channels, std::uint64_t id, std::string_view owner) {
  {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(id);
    if (it == pages_.end() || it->second.owner != owner) return false;
    pages_.erase(it);
  }
  // Freed now: a page that never collects again does not keep it.
  channels.discardOwned(id, owner);
  return true;
}

ListenerId EventBus::listen(std::string event, EventHandler handler) {
  std::lock_guard lock(mutex_);
  ListenerId id = nextProcessId_++;
  process_.emplace(id, ProcessListener{.event = std::move(event), .handler = std::move(handler)});
  return id;
}

void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  process_.erase(id);
}

EventBus::Emitted EventBus::emit(ChannelStore& channels, std::string_view name, const nlohmann::json& payload,
                                 const std::variant<AllListeners, OneWebview>& to) {
  const auto* one = std::get_if<OneWebview>(&to);
  std::vector<std::uint64_t> targets;
  Emitted out;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, l] : pages_) {
      if (l.event == name && (!one || l.owner == one->label)) targets.push_back(id);
    }
    if (!one) {
      for (const auto& [id, l] : process_) {
        if (l.event == name) out.handlers.push_back(l.handler);
      }
    }
  }
  if (targets.empty()) return out;
  // Written once; every listener's channel holds the same text. The keys
  // stand in the order the bridge writes an object's keys.
  std::string text = R"({"event":)";
  text += BridgeReply::value(nlohmann::json(name)).text;
  text += R"(,"payload":)";
  text += BridgeReply::value(payload).text;
  text += '}';
  const ItemText item = std::make_shared<const std::string>(std::move(text));
  // Queued outside the lock; a channel whose page went meanwhile is simply
  // closed.
  for (auto id : targets) {
    if (channels.send(id, item) == ChannelSend::Dropped) ++out.dropped;
  }
  return out;
}

Result<void> EventBus::dispatch(ChannelStore& channels, const EmittedEvent& event,
                                const std::variant<AllListeners, OneWebview>& to, Runtime& loop) {
  if (auto r = checkEventName(event.name); !r) return r.error();
  auto emitted = emit(channels, event.name, event.payload, to);
  // The process's handlers always run later, from the loop, whoever emitted:
  // never inside the emitter's own call.
  if (!emitted.handlers.empty()) {
    auto shared = std::make_shared<const PageEvent>(
        PageEvent{.name = std::string(event.name), .payload = event.payload, .source = event.source});
    for (auto& handler : emitted.handlers) {
      loop.post([handler = std::move(handler), shared] { handler(*shared); });
    }
  }
  if (emitted.dropped > 0) return droppedEventError(event.name, emitted.dropped);
  return success();
}

void EventBus::dropOwner(std::string_view owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(pages_, [&](const auto& entry) { return entry.second.owner == owner; });
}

std::size_t EventBus::pageListenerCount(std::string_view owner) {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(pages_.begin(), pages_.end(), [&](const auto& entry) { return entry.second.owner == owner; }));
}

}  // namespace webshell
