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

class EventBus {
 public:
  // A page listener in the web view `owner`: a new channel of that web view.
  Result<std::uint64_t> listenPage(ChannelStore& channels, std::string event, std::string owner);
  // False when the web view has no listener by that number.
  bool unlistenPage(ChannelStore& channels, std::uint64_t id, std::string_view owner);

  ListenerId listen(std::string event, EventHandler handler);
  void unlisten(ListenerId id);

  // Queues the event for the page listeners it reaches now; the process's
  // handlers that it reaches come back to be run on the main thread. Fails,
  // after delivering to the rest, when some listener's channel was full.
  struct Emitted {
    std::vector<EventHandler> handlers;
    std::size_t dropped = 0;
  };
  Emitted emit(const PageEvent& event, const std::variant<AllListeners, OneWebview>& to);

  // Checks the name, queues the event for the page listeners it reaches and
  // posts the process's handlers that it reaches to the loop.
  Result<void> dispatch(PageEvent event, const std::variant<AllListeners, OneWebview>& to, Runtime& loop);

  // The web view is gone, and with it its listeners.
  void dropOwner(std::string_view owner);

 private:
  struct PageListener {
    std::string event;
    std::string owner;
    ResponseChannel channel;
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
