#pragma once

// Response channels: data the process queues for one web view, which a page
// of that web view collects with the bridge's internal "channel:fetch". The
// form of an answer and the bounds are in webshell/events.hpp.
//
// An item is held as its JSON text, made once: an event that reaches many
// listeners queues the same text on each of their channels. A channel counts
// every item it holds; its web view counts each text once, however many of
// its channels hold it, so the web view's bound is the memory its queues take.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/events.hpp"
#include "webshell/groups.hpp"
#include "webshell/result.hpp"

namespace webshell {

// One queued item: its JSON text, shared and never changed.
using ItemText = std::shared_ptr<const std::string>;

// The item's JSON text, as the bridge would write it (text that is not UTF-8
// replaced).
ItemText itemText(const nlohmann::json& item);

// A collection's answer, the JSON text {"closed", "dropped", "items"}, put
// together from the queued texts without parsing them again.
using TextReply = std::function<void(Result<std::string>)>;

// Held by shared pointer: a ResponseChannel refers to its store weakly.
class ChannelStore : public std::enable_shared_from_this<ChannelStore> {
 public:
  // A new channel for the web view with this label.
  Result<ResponseChannel> open(std::string owner);
  ChannelSend send(std::uint64_t id, ItemText item);
  ChannelSend send(std::uint64_t id, const nlohmann::json& item) { return send(id, itemText(item)); }
  // The items in order, each as send() queues it, under one lock; moves
  // from those it queues.
  ChannelSend sendAll(std::uint64_t id, std::span<ItemText> items);
  void close(std::uint64_t id, std::optional<nlohmann::json> last);

  // A page's collection, from the web view `owner`: answered now, or with
  // wait and nothing queued, when something comes.
  void fetchText(std::uint64_t id, std::string_view owner, bool wait, TextReply reply);
  // The same, answered as a value.
  void fetch(std::uint64_t id, std::string_view owner, bool wait, Reply reply);
  // Ends a channel that the web view holds at once, with what it still
  // holds: a waiting collection is told it closed, a later one finds
  // nothing. False when the web view holds none by that number.
  bool discardOwned(std::uint64_t id, std::string_view owner);
  // The web view shows another page: every channel it holds ends as
  // discardOwned ends one.
  void discardAll(std::string_view owner);
  // The web view is gone: its channels go, and a waiting collection is
  // released unanswered.
  void dropOwner(std::string_view owner);

  [[nodiscard]] std::size_t openCount(std::string_view owner) const;
  // The bytes of queued text that the web view's channels hold, each text once.
  [[nodiscard]] std::size_t heldBytes(std::string_view owner) const;

 private:
  struct Owner {
    std::size_t channels = 0;
    std::size_t bytes = 0;
    // How many queued entries of this web view hold each text.
    std::unordered_map<const std::string*, std::size_t> holds;
  };
  struct Queue {
    Owner* owner = nullptr;  // in owners_, which outlives its queues
    std::string ownerLabel;
    std::deque<ItemText> items;
    std::size_t bytes = 0;
    std::size_t dropped = 0;
    bool closed = false;
    TextReply waiting;
  };
  using Queues = std::map<std::uint64_t, Queue>;

  // Whether the owner can hold the text; counts it when it can.
  static bool hold(Owner& owner, const ItemText& text, bool always);
  static void release(Owner& owner, const ItemText& text);
  void push(Queue& q, ItemText text);
  // Texts taken out of a queue, let go of once the lock is released: the
  // thread that made them may be making more, and freeing memory it
  // allocated can wait on it.
  using Spent = std::vector<ItemText>;
  // Takes what is queued as one answer, the texts into spent; erases a
  // closed channel so drained.
  std::string takeAnswer(Queues::iterator it, Spent& spent);
  // A waiting collection that can be answered now, taken out with its answer.
  std::optional<std::pair<TextReply, std::string>> settleWaiting(Queues::iterator it, Spent& spent);
  // Erases the channel with what it holds; its waiting collection, if any,
  // comes back to be told that it closed.
  TextReply erase(Queues::iterator it);
  std::vector<TextReply> eraseAll(std::string_view owner);

  mutable std::mutex mutex_;
  Queues queues_;
  std::map<std::string, Owner, std::less<>> owners_;
};

// The answer of a collection of a channel that has ended with nothing queued.
std::string closedAnswer();

}  // namespace webshell
