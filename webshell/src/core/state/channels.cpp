#include "core/state/channels.hpp"

#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/posix.hpp"
#include "webshell/bridge.hpp"

namespace webshell {
namespace {

constexpr std::uint64_t kIdMask = (std::uint64_t{1} << 53) - 1;  // exact in a JavaScript number

Error notFound(std::uint64_t id) { return Error{"Channel " + std::to_string(id) + " not found"}; }

// The keys in the order a JSON object of the bridge writes them.
std::string answerText(const std::deque<ItemText>& items, std::size_t bytes, std::size_t dropped, bool closed) {
  std::string out;
  out.reserve(bytes + items.size() + 64);
  out += closed ? R"({"closed":true,"dropped":)" : R"({"closed":false,"dropped":)";
  out += std::to_string(dropped);
  out += R"(,"items":[)";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    out += *item;
  }
  out += "]}";
  return out;
}

}  // namespace

ItemText itemText(const nlohmann::json& item) {
  return std::make_shared<const std::string>(BridgeReply::value(item).text);
}

std::string closedAnswer() { return answerText({}, 0, 0, true); }

// ---- ResponseChannel ------------------------------------------------------

ChannelSend ResponseChannel::send(const nlohmann::json& item) const {
  auto store = store_.lock();
  if (!store) return ChannelSend::Closed;
  return store->send(id_, itemText(item));
}

ChannelSend ResponseChannel::sendAll(std::span<const nlohmann::json> items) const {
  auto store = store_.lock();
  if (!store) return ChannelSend::Closed;
  std::vector<ItemText> texts;
  texts.reserve(items.size());
  for (const auto& item : items) texts.push_back(itemText(item));
  return store->sendAll(id_, texts);
}

void ResponseChannel::close(std::optional<nlohmann::json> last) const {
  if (auto store = store_.lock()) store->close(id_, std::move(last));
}

// ---- ChannelStore ---------------------------------------------------------

bool ChannelStore::hold(Owner& owner, const ItemText& text, bool always) {
  auto [it, fresh] = owner.holds.try_emplace(text.get(), 0);
  if (fresh) {
    if (!always && owner.bytes + text->size() > kMaxWebviewChannelBytes) {
      owner.holds.erase(it);
      return false;
    }
    owner.bytes += text->size();
  }
  ++it->second;
  return true;
}

void ChannelStore::release(Owner& owner, const ItemText& text) {
  auto it = owner.holds.find(text.get());
  if (it == owner.holds.end()) return;
  if (--it->second == 0) {
    owner.bytes -= text->size();
    owner.holds.erase(it);
  }
}

void ChannelStore::push(Queue& q, ItemText text) {
  q.bytes += text->size();
  q.items.push_back(std::move(text));
}

Result<ResponseChannel> ChannelStore::open(std::string owner) {
  std::lock_guard lock(mutex_);
  auto found = owners_.find(owner);
  if (found != owners_.end() && found->second.channels >= kMaxChannelsPerWebview) {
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
  if (found == owners_.end()) found = owners_.try_emplace(owner).first;
  ++found->second.channels;
  Queue& q = queues_[id];
  q.owner = &found->second;
  q.ownerLabel = std::move(owner);
  return ResponseChannel(weak_from_this(), id);
}

std::string ChannelStore::takeAnswer(Queues::iterator it, Spent& spent) {
  Queue& q = it->second;
  std::string answer = answerText(q.items, q.bytes, q.dropped, q.closed);
  for (const auto& item : q.items) release(*q.owner, item);
  spent.insert(spent.end(), std::make_move_iterator(q.items.begin()), std::make_move_iterator(q.items.end()));
  q.items.clear();
  q.bytes = 0;
  q.dropped = 0;
  if (q.closed) (void)erase(it);
  return answer;
}

std::optional<std::pair<TextReply, std::string>> ChannelStore::settleWaiting(Queues::iterator it, Spent& spent) {
  Queue& q = it->second;
  if (!q.waiting || (q.items.empty() && q.dropped == 0 && !q.closed)) return std::nullopt;
  TextReply reply = std::move(q.waiting);
  q.waiting = nullptr;
  return std::pair{std::move(reply), takeAnswer(it, spent)};
}

TextReply ChannelStore::erase(Queues::iterator it) {
  Queue& q = it->second;
  for (const auto& item : q.items) release(*q.owner, item);
  TextReply waiting = std::move(q.waiting);
  const std::string label = q.ownerLabel;
  auto owner = owners_.find(label);
  queues_.erase(it);
  if (owner != owners_.end() && --owner->second.channels == 0) owners_.erase(owner);
  return waiting;
}

ChannelSend ChannelStore::send(std::uint64_t id, ItemText item) { return sendAll(id, std::span(&item, 1)); }

ChannelSend ChannelStore::sendAll(std::uint64_t id, std::span<ItemText> items) {
  Spent spent;
  std::optional<std::pair<TextReply, std::string>> settled;
  ChannelSend outcome = ChannelSend::Queued;
  {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(id);
    if (it == queues_.end() || it->second.closed) return ChannelSend::Closed;
    Queue& q = it->second;
    for (auto& item : items) {
      if (q.items.size() >= kMaxChannelItems || q.bytes + item->size() > kMaxChannelBytes ||
          !hold(*q.owner, item, false)) {
        ++q.dropped;
        outcome = ChannelSend::Dropped;
      } else {
        push(q, std::move(item));
      }
    }
    settled = settleWaiting(it, spent);
  }
  // Answered outside the lock: a reply may run the page's next request.
  if (settled) settled->first(std::move(settled->second));
  return outcome;
}

void ChannelStore::close(std::uint64_t id, std::optional<nlohmann::json> last) {
  Spent spent;
  std::optional<std::pair<TextReply, std::string>> settled;
  {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(id);
    if (it == queues_.end() || it->second.closed) return;
    Queue& q = it->second;
    if (last) {
      ItemText text = itemText(*last);
      hold(*q.owner, text, true);
      push(q, std::move(text));
    }
    q.closed = true;
    settled = settleWaiting(it, spent);
  }
  if (settled) settled->first(std::move(settled->second));
}

void ChannelStore::fetchText(std::uint64_t id, std::string_view owner, bool wait, TextReply reply) {
  Spent spent;
  Result<std::string> answer = notFound(id);
  {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(id);
    // Another web view's channel is not told apart from a missing one.
    if (it != queues_.end() && it->second.ownerLabel == owner) {
      Queue& q = it->second;
      if (q.waiting) {
        answer = Error{"Channel " + std::to_string(id) + " is being waited on already"};
      } else if (wait && q.items.empty() && q.dropped == 0 && !q.closed) {
        q.waiting = std::move(reply);
        return;
      } else {
        answer = takeAnswer(it, spent);
      }
    }
  }
  reply(std::move(answer));
}

void ChannelStore::fetch(std::uint64_t id, std::string_view owner, bool wait, Reply reply) {
  fetchText(id, owner, wait, [reply = std::move(reply)](Result<std::string> answer) {
    if (!answer) {
      reply(answer.error());
      return;
    }
    reply(nlohmann::json::parse(answer.value()));
  });
}

bool ChannelStore::discardOwned(std::uint64_t id, std::string_view owner) {
  TextReply waiting;
  {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(id);
    if (it == queues_.end() || it->second.ownerLabel != owner) return false;
    waiting = erase(it);
  }
  if (waiting) waiting(closedAnswer());
  return true;
}

std::vector<TextReply> ChannelStore::eraseAll(std::string_view owner) {
  std::vector<TextReply> waiting;
  std::lock_guard lock(mutex_);
  for (auto it = queues_.begin(); it != queues_.end();) {
    auto next = std::next(it);
    if (it->second.ownerLabel == owner) {
      if (auto w = erase(it)) waiting.push_back(std::move(w));
    }
    it = next;
  }
  return waiting;
}

void ChannelStore::discardAll(std::string_view owner) {
  for (auto& w : eraseAll(owner)) w(closedAnswer());
}

void ChannelStore::dropOwner(std::string_view owner) {
  // Released unanswered, outside the lock; the platform settles their requests.
  (void)eraseAll(owner);
}

std::size_t ChannelStore::openCount(std::string_view owner) const {
  std::lock_guard lock(mutex_);
  auto it = owners_.find(owner);
  return it == owners_.end() ? 0 : it->second.channels;
}

std::size_t ChannelStore::heldBytes(std::string_view owner) const {
  std::lock_guard lock(mutex_);
  auto it = owners_.find(owner);
  return it == owners_.end() ? 0 : it->second.bytes;
}

}  // namespace webshell
