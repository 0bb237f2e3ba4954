#pragma once

// Response channels: data the process queues for a page, which the page
// collects with the bridge's internal "channel:fetch". Bounded per channel so
// that a page that never collects cannot make the process grow.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "webshell/result.hpp"

namespace webshell {

class AppHandle;

class ChannelStore {
 public:
  static constexpr std::size_t kMaxQueued = 1024;

  static ChannelStore& of(const AppHandle& app);

  std::uint64_t open();
  // False when the channel does not exist or is full.
  bool push(std::uint64_t id, nlohmann::json item);
  // Everything queued, oldest first, as an array; the queue is emptied.
  Result<nlohmann::json> collect(std::uint64_t id);
  void close(std::uint64_t id);

 private:
  std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::deque<nlohmann::json>> queues_;
};

}  // namespace webshell
