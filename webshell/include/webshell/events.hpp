#pragma once

// Events between pages and the process, and the response channels that carry
// data from the process to one web view.
//
// A response channel belongs to one web view. Its number is drawn from the
// kernel's random source (53 bits, so that it survives a JavaScript number),
// and only a page of the web view that owns it can collect it: the same
// request from any other web view is answered "Channel <n> not found", as for
// a number that names nothing. A page collects with
//
//   channel:fetch {"id": n, "wait"?: bool}
//     -> {"items": [...], "dropped": k, "closed": bool}
//
// "items" is everything queued, oldest first; "dropped" counts the items that
// did not fit since the last collection (they would have come after these
// items); "closed" says that nothing more will come, and the channel is gone
// once that answer is given. With "wait" and nothing queued the answer waits
// until something is queued or the channel closes; one such wait per channel
// at a time, a second is refused.
//
// Bounds: a channel holds at most kMaxChannelItems items and kMaxChannelBytes
// of data (the last item of a closing channel always fits); a web view holds
// at most kMaxChannelsPerWebview channels; the channels of a web view go when
// its window does.
//
// Events. A page listens with event:listen {"event": name} -> {"id": n}, where
// n is a response channel whose items are {"event": name, "payload": value};
// event:unlisten {"id": n} closes it. event:emit {"event", "payload"?} reaches
// every page listener of that name in every web view and every listener of
// the process; event:emit_to {"target": label, "event", "payload"?} reaches
// only the page listeners in the web view with that label. Event names are 1
// to 256 characters from letters, digits and "-", "/", ":", "_".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace webshell {

inline constexpr std::size_t kMaxChannelItems = 1024;
inline constexpr std::size_t kMaxChannelBytes = std::size_t{16} << 20;  // 16 MiB
inline constexpr std::size_t kMaxChannelsPerWebview = 256;
inline constexpr std::size_t kMaxEventNameLength = 256;

class ChannelStore;

enum class ChannelSend {
  Queued,
  Dropped,  // the channel was full: the page sees the item counted as dropped
  Closed,   // the channel was closed, or its web view is gone
};

// The process's end of one response channel. Cheap to copy; safe from any
// thread. It does not keep the channel open: a page that stops listening, or
// a window that goes, closes it under the sender.
class ResponseChannel {
 public:
  ResponseChannel() = default;  // sends nowhere

  [[nodiscard]] std::uint64_t id() const { return id_; }
  // Queues one item for the page.
  ChannelSend send(nlohmann::json item) const;
  // Queues a last item, which always fits, and closes the channel: the page
  // collects what is queued and is told that nothing more will come.
  void close(std::optional<nlohmann::json> last = std::nullopt) const;

 private:
  friend class ChannelStore;
  ResponseChannel(std::weak_ptr<ChannelStore> store, std::uint64_t id) : store_(std::move(store)), id_(id) {}
  std::weak_ptr<ChannelStore> store_;
  std::uint64_t id_ = 0;
};

// An event as a listener of the process receives it.
struct PageEvent {
  std::string name;
  nlohmann::json payload;
  // The web view whose page emitted it; none when the process did.
  std::optional<std::string> source;
};

using EventHandler = std::function<void(const PageEvent&)>;
using ListenerId = std::uint64_t;

}  // namespace webshell
