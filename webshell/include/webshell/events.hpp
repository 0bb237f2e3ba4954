#pragma once

/// @file
/// Events between pages and the process, and the response channels that carry
/// data from the process to one web view.
///
/// A response channel belongs to one web view. Its number is drawn from the
/// kernel's random source (53 bits, so that it survives a JavaScript number),
/// and only a page of the web view that owns it can collect it: the same
/// request from any other web view is answered `"Channel <n> not found"`, as for
/// a number that names nothing. A page collects with
///
/// ```
///   channel:fetch {"id": n, "wait"?: bool}
///     -> {"items": [...], "dropped": k, "closed": bool}
/// ```
///
/// "items" is everything queued, oldest first; "dropped" counts the items that
/// did not fit since the last collection (they would have come after these
/// items); "closed" says that nothing more will come, and the channel is gone
/// once that answer is given. With "wait" and nothing queued the answer waits
/// until something is queued or the channel closes; one such wait per channel
/// at a time, a second is refused.
///
/// Bounds: an item is held as its JSON text and counted by it. A channel holds
/// at most kMaxChannelItems items and kMaxChannelBytes of text; the channels of
/// a web view together hold at most kMaxWebviewChannelBytes, an item queued on
/// several of them (an event with many listeners) counted once; what does not
/// fit is counted as dropped (the last item of a closing channel always fits).
/// A web view holds at most kMaxChannelsPerWebview channels. They go with the
/// page: when the web view commits a new document (a navigation, a reload), the
/// channels it held end, and so do the page's listeners; a channel that the
/// process opens before the web view's first page commits belongs to that
/// page. All go when the window does.
///
/// Events. A page listens with event:listen {"event": name} -> {"id": n}, where
/// n is a response channel whose items are {"event": name, "payload": value};
/// event:unlisten {"id": n} ends it at once, with what it still held. event:emit {"event", "payload"?} reaches
/// every page listener of that name in every web view and every listener of
/// the process; event:emit_to {"target": label, "event", "payload"?} reaches
/// only the page listeners in the web view with that label. Event names are 1
/// to 256 characters from letters, digits and "-", "/", ":", "_".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace webshell {

/// The most items one channel holds.
inline constexpr std::size_t kMaxChannelItems = 1024;
/// The most text one channel holds: 16 MiB.
inline constexpr std::size_t kMaxChannelBytes = std::size_t{16} << 20;
/// The most channels one web view holds.
inline constexpr std::size_t kMaxChannelsPerWebview = 256;
/// What all the channels of one web view hold, an item that several of them
/// hold counted once: 32 MiB.
inline constexpr std::size_t kMaxWebviewChannelBytes = std::size_t{32} << 20;
/// The longest event name, in characters.
inline constexpr std::size_t kMaxEventNameLength = 256;

class ChannelStore;

/// What became of an item sent on a response channel.
enum class ChannelSend {
  Queued,   ///< the page will collect it
  Dropped,  ///< the channel was full: the page sees the item counted as dropped
  Closed,   ///< the channel was closed, or its web view is gone
};

/// The process's end of one response channel. Cheap to copy; safe from any
/// thread. It does not keep the channel open: a page that stops listening,
/// the page's going, or its window's, closes it under the sender.
class ResponseChannel {
 public:
  ResponseChannel() = default;  ///< sends nowhere

  /// The channel's number, as the page names it (0: sends nowhere).
  [[nodiscard]] std::uint64_t id() const { return id_; }
  /// Queues one item for the page.
  ChannelSend send(const nlohmann::json& item) const;
  /// Queues the items in order, each as send() would, in one step: a waiting
  /// collection is answered once, with all that fitted. Dropped when any of
  /// them did not fit.
  ChannelSend sendAll(std::span<const nlohmann::json> items) const;
  /// Queues a last item, which always fits, and closes the channel: the page
  /// collects what is queued and is told that nothing more will come.
  void close(std::optional<nlohmann::json> last = std::nullopt) const;

 private:
  friend class ChannelStore;
  ResponseChannel(std::weak_ptr<ChannelStore> store, std::uint64_t id) : store_(std::move(store)), id_(id) {}
  std::weak_ptr<ChannelStore> store_;
  std::uint64_t id_ = 0;
};

/// An event as a listener of the process receives it.
struct PageEvent {
  std::string name;        ///< the event's name
  nlohmann::json payload;  ///< what was emitted with it; null when nothing
  /// The web view whose page emitted it; none when the process did.
  std::optional<std::string> source;
};

/// A listener of the process (AppHandle::listen): runs on the main thread.
using EventHandler = std::function<void(const PageEvent&)>;
/// Names a listener of the process, for AppHandle::unlisten.
using ListenerId = std::uint64_t;

}  // namespace webshell
