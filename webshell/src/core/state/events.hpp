#pragma once

// The event bus: listeners of pages (each a response channel of its web
// view) and of the process, by event name. The rules are in
// webshell/events.hpp.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/state/channels.hpp"
#include "webshell/events.hpp"
#include "webshell/result.hpp"

namespace webshell {

class Runtime;

// Fails unless the name has 1 to kMaxEventNameLength characters, each a
// letter, a digit or one of "-/:_".
Result<void> checkEventName(std::string_view name);

// Who an emitted event reaches.
struct AllListeners {};
struct OneWebview {
  std::string label;
};

// An event as it is emitted, borrowed for the call: its payload is copied
// only for the process's handlers, and written out once for every page
// listener.
struct EmittedEvent {
  std::string_view name;
  const nlohmann::json& payload;
  std::optional<std::string> source;  // the emitting web view; none for the process
};

class EventBus {
 public:
  // A page listener in the web view `owner`: a new channel of that web view.
  Result<std::uint64_t> listenPage(ChannelStore& channels, std::string event, std::string owner);
  // Ends the listener and its channel at once. False when the web view has
  // no listener by that number.
  bool unlistenPage(ChannelStore& channels, std::uint64_t id, std::string_view owner);

  ListenerId listen(std::string event, EventHandler handler);
  void unlisten(ListenerId id);

  // Queues the event for the page listeners it reaches now, one text shared
  // by all; the process's handlers that it reaches come back to be run on the
  // main thread. Fails, after delivering to the rest, when some listener's
  // channel was full.
  struct Emitted {
    std::vector<EventHandler> handlers;
    std::size_t dropped = 0;
  };
  Emitted emit(ChannelStore& channels, std::string_view name, const nlohmann::json& payload,
               const std::variant<AllListeners, OneWebview>& to);

  // Checks the name, queues the event for the page listeners it reaches and
  // posts the process's handlers that it reaches to the loop.
  Result<void> dispatch(ChannelStore& channels, const EmittedEvent& event,
                        const std::variant<AllListeners, OneWebview>& to, Runtime& loop);

  // The web view's page is gone (another one committed, or the window went),
  // and with it its listeners.
  void dropOwner(std::string_view owner);

  [[nodiscard]] std::size_t pageListenerCount(std::string_view owner);

 private:
  struct PageListener {
    std::string event;
    std::string owner;
  };
  struct ProcessListener {
    std::string event;
    EventHandler handler;
  };
  std::mutex mutex_;
  std::map<std::uint64_t, PageListener> pages_;
  std::map<ListenerId, ProcessListener> process_;
  ListenerId nextProcessId_ = 1;
};

// What an emit that dropped the event for some listeners answers.
Error droppedEventError(std::string_view event, std::size_t dropped);

}  // namespace webshell
