#pragma once

// Response channels: data the process queues for one web view, which a page
// of that web view collects with the bridge's internal "channel:fetch". The
// form of an answer and the bounds are in webshell/events.hpp.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "webshell/events.hpp"
#include "webshell/groups.hpp"
#include "webshell/result.hpp"

namespace webshell {

// Held by shared pointer: a ResponseChannel refers to its store weakly.
class ChannelStore : public std::enable_shared_from_this<ChannelStore> {
 public:
  // A new channel for the web view with this label.
  Result<ResponseChannel> open(std::string owner);
  ChannelSend send(std::uint64_t id, nlohmann::json item);
  void close(std::uint64_t id, std::optional<nlohmann::json> last);

  // A page's collection, from the web view `owner`: answered now, or with
  // wait and nothing queued, when something comes.
  void fetch(std::uint64_t id, std::string_view owner, bool wait, Reply reply);
  // Closes a channel that the web view holds; false when it holds none by
  // that number.
  bool closeOwned(std::uint64_t id, std::string_view owner);
  // The web view is gone: its channels go, and a waiting collection is
  // released unanswered.
  void dropOwner(std::string_view owner);

  [[nodiscard]] std::size_t openCount(std::string_view owner) const;

 private:
  struct Queue {
    std::string owner;
    std::deque<nlohmann::json> items;
    std::size_t bytes = 0;
    std::size_t dropped = 0;
    bool closed = false;
    Reply waiting;
  };
  // Takes what is queued as one answer; erases a closed channel so drained.
  nlohmann::json takeAnswer(std::map<std::uint64_t, Queue>::iterator it);
  // A waiting collection that can be answered now, taken out with its answer.
  std::optional<std::pair<Reply, nlohmann::json>> settleWaiting(std::map<std::uint64_t, Queue>::iterator it);

  mutable std::mutex mutex_;
  std::map<std::uint64_t, Queue> queues_;
};

// About how much of the bounds an item takes: the text it holds, and a few
// bytes for everything else.
std::size_t approximateBytes(const nlohmann::json& item);

}  // namespace webshell
