#include "core/state/channels.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "platform/posix.hpp"

namespace webshell {
namespace {

constexpr std::uint64_t kIdMask = (std::uint64_t{1} << 53) - 1;  // exact in a JavaScript number

Error notFound(std::uint64_t id) { return Error{"Channel " + std::to_string(id) + " not found"}; }

}  // namespace

std::size_t approximateBytes(const nlohmann::json& item) {
  switch (item.type()) {
    case nlohmann::json::value_t::string:
      return item.get_ref<const std::string&>().size() + 2;
    case nlohmann::json::value_t::binary:
      return item.get_binary().size();
    case nlohmann::json::value_t::array: {
      std::size_t n = 2;
      for (const auto& v : item) n += approximateBytes(v) + 1;
      return n;
    }
    case nlohmann::json::value_t::object: {
      std::size_t n = 2;
      for (const auto& [key, v] : item.items()) n += key.size() + 4 + approximateBytes(v);
      return n;
    }
    default:
      return 8;
  }
}

// ---- ResponseChannel ------------------------------------------------------

ChannelSend ResponseChannel::send(nlohmann::json item) const {
  auto store = store_.lock();
  if (!store) return ChannelSend::Closed;
  return store->send(id_, std::move(item));
}

void ResponseChannel::close(std::optional<nlohmann::json> last) const {
  if (auto store = store_.lock()) store->close(id_, std::move(last));
}

// ---- ChannelStore ---------------------------------------------------------

Result<ResponseChannel> ChannelStore::open(std::string owner) {
  std::lock_guard lock(mutex_);
  std::size_t held = 0;
  for (const auto& [id, q] : queues_) held += q.owner == owner ? 1 : 0;
  if (held >= kMaxChannelsPerWebview) {
    return Error{"too many open channels for web view " + owner + " (at most " +
                 std::to_string(kMaxChannelsPerWebview) + ")"};
  }
  std::uint64_t id = 0;
  while (id == 0 || queues_.contains(id)) {
    std::array<std::uint8_t, 8> bytes{};
    if (int error = platform::fillRandom(bytes.data(), bytes.size())) {
      return Error{std::string("cannot number a channel: ") + std::strerror(error)};
    }
    id = 0;
    for (auto b : bytes) id = (id << 8) | b;
    id &= kIdMask;
  }
  queues_[id].owner = std::move(owner);
  return ResponseChannel(weak_from_this(), id);
}

nlohmann::json ChannelStore::takeAnswer(std::map<std::uint64_t, Queue>::iterator it) {
  Queue& q = it->second;
  nlohmann::json items = nlohmann::json::array();
  for (auto& item : q.items) items.push_back(std::move(item));
  nlohmann::json answer{{"items", std::move(items)}, {"dropped", q.dropped}, {"closed", q.closed}};
  q.items.clear();
  q.bytes = 0;
  q.dropped = 0;
  if (q.closed) queues_.erase(it);
  return answer;
}

std::optional<std::pair<Reply, nlohmann::json>> ChannelStore::settleWaiting(
    std::map<std::uint64_t, Queue>::iterator it) {
  Queue& q = it->second;
  if (!q.waiting || (q.items.empty() && q.dropped == 0 && !q.closed)) return std::nullopt;
  Reply reply = std::move(q.waiting);
  q.waiting = nullptr;
  return std::pair{std::move(reply), takeAnswer(it)};
}

ChannelSend ChannelStore::send(std::uint64_t id, nlohmann::json item) {
  std::optional<std::pair<Reply, nlohmann::json>> settled;
  ChannelSend outcome = ChannelSend::Queued;
  {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(id);
    if (it == queues_.end() || it->second.closed) return ChannelSend::Closed;
    Queue& q = it->second;
    const std::size_t size = approximateBytes(item);
    if (q.items.size() >= kMaxChannelItems || q.bytes + size > kMaxChannelBytes) {
      ++q.dropped;
      outcome = ChannelSend::Dropped;
    } else {
      q.items.push_back(std::move(item));
      q.bytes += size;
    }
    settled = settleWaiting(it);
  }
  // Answered outside the lock: a reply may run the page's next request.
  if (settled) settled->first(std::move(settled->second));
  return outcome;
}

void ChannelStore::close(std::uint64_t id, std::optional<nlohmann::json> last) {
  std::optional<std::pair<Reply, nlohmann::json>> settled;
  {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(id);
    if (it == queues_.end() || it->second.closed) return;
    if (last) {
      it->second.bytes += approximateBytes(*last);
      it->second.items.push_back(std::move(*last));
    }
    it->second.closed = true;
    settled = settleWaiting(it);
  }
  if (settled) settled->first(std::move(settled->second));
}

void ChannelStore::fetch(std::uint64_t id, std::string_view owner, bool wait, Reply reply) {
  Result<nlohmann::json> answer = notFound(id);
  {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(id);
    // Another web view's channel is not told apart from a missing one.
    if (it != queues_.end() && it->second.owner == owner) {
      Queue& q = it->second;
      if (q.waiting) {
        answer = Error{"Channel " + std::to_string(id) + " is being waited on already"};
      } else if (wait && q.items.empty() && q.dropped == 0 && !q.closed) {
        q.waiting = std::move(reply);
        return;
      } else {
        answer = takeAnswer(it);
      }
    }
  }
  reply(std::move(answer));
}

bool ChannelStore::closeOwned(std::uint64_t id, std::string_view owner) {
  {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(id);
    if (it == queues_.end() || it->second.owner != owner) return false;
  }
  close(id, std::nullopt);
  return true;
}

void ChannelStore::dropOwner(std::string_view owner) {
  std::vector<Reply> released;
  {
    std::lock_guard lock(mutex_);
    for (auto it = queues_.begin(); it != queues_.end();) {
      if (it->second.owner == owner) {
        if (it->second.waiting) released.push_back(std::move(it->second.waiting));
        it = queues_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Released here, outside the lock; the platform settles their requests.
}

std::size_t ChannelStore::openCount(std::string_view owner) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [id, q] : queues_) n += q.owner == owner ? 1 : 0;
  return n;
}

}  // namespace webshell
