#include <iterator>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "process/internal.hpp"
#include "webshell/threads.hpp"

namespace webshell::process {

namespace {
// What an event takes of the bound: its text and its place in the queue.
std::size_t queuedBytes(const Event& event) {
  return sizeof(Event) + std::visit(
                             [](const auto& e) -> std::size_t {
                               using E = std::decay_t<decltype(e)>;
                               if constexpr (std::is_same_v<E, ReadError>) return e.message.size();
                               if constexpr (std::is_same_v<E, Terminated>) return 0;
                               if constexpr (std::is_same_v<E, StdoutLine> || std::is_same_v<E, StderrLine>) {
                                 return e.text.size();
                               }
                             },
                             event);
}
}  // namespace

void Channel::push(std::vector<Event>& events) {
  if (events.empty()) return;
  if (!wanted()) {
    events.clear();
    return;
  }
  // Only lines wait for room: an error and the end are one each per child.
  const bool lines = std::holds_alternative<StdoutLine>(events.front()) ||
                     std::holds_alternative<StderrLine>(events.front());
  std::size_t size = 0;
  for (const auto& event : events) size += queuedBytes(event);
  {
    std::unique_lock lock(mutex_);
    if (lines) space_.wait(lock, [&] { return !wanted() || bytes_ < kMaxQueuedEventBytes; });
    if (wanted()) {
      bytes_ += size;
      if (queued_.empty()) {
        queued_.swap(events);
      } else {
        queued_.insert(queued_.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
      }
    }
  }
  events.clear();
  ready_.notify_one();
}

void Channel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

bool Channel::refill(std::optional<std::chrono::milliseconds> timeout) {
  taken_.clear();
  next_ = 0;
  std::unique_lock lock(mutex_);
  if (takenBytes_ != 0) {
    bytes_ -= takenBytes_;
    takenBytes_ = 0;
    space_.notify_all();
  }
  auto ready = [this] { return !queued_.empty() || closed_; };
  if (timeout) {
    if (!ready_.wait_for(lock, *timeout, ready)) return false;
  } else {
    ready_.wait(lock, ready);
  }
  if (queued_.empty()) return false;
  taken_.swap(queued_);
  // All that is counted is in taken_ now.
  takenBytes_ = bytes_;
  return true;
}

std::optional<Event> Channel::pop(std::optional<std::chrono::milliseconds> timeout) {
  if (next_ == taken_.size() && !refill(timeout)) return std::nullopt;
  return std::move(taken_[next_++]);
}

void Channel::dropReceiver() {
  std::vector<Event> dropped;
  {
    std::lock_guard lock(mutex_);
    wanted_.store(false, std::memory_order_relaxed);
    dropped.swap(queued_);
    bytes_ = 0;
  }
  space_.notify_all();
  taken_ = {};
  next_ = 0;
  takenBytes_ = 0;
}

void SinkTarget::push(std::vector<Event>& events) {
  if (!events.empty() && wanted() && sink_(std::span<Event>(events)) == Delivery::Enough) {
    wanted_.store(false, std::memory_order_relaxed);
  }
  events.clear();
}

Receiver::Receiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
Receiver::Receiver(Receiver&&) noexcept = default;
Receiver& Receiver::operator=(Receiver&& other) noexcept {
  if (this != &other) {
    if (channel_) channel_->dropReceiver();
    channel_ = std::move(other.channel_);
  }
  return *this;
}
Receiver::~Receiver() {
  if (channel_) channel_->dropReceiver();
}

std::optional<Event> Receiver::recv() { return channel_ ? channel_->pop(std::nullopt) : std::nullopt; }
std::optional<Event> Receiver::recvFor(std::chrono::milliseconds timeout) {
  return channel_ ? channel_->pop(timeout) : std::nullopt;
}

bool isThreadSpawnFailure(const Error& error) { return error.message.starts_with(kThreadSpawnFailure); }

Result<void> spawnThread(std::function<void()> work) {
  auto started = spawnDetached(std::move(work));
  if (!started.ok() && !isThreadSpawnFailure(started.error())) {
    return Error{std::string(kThreadSpawnFailure) + ": " + started.error().message};
  }
  return started;
}

}  // namespace webshell::process
