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

void Channel::push(Event event) {
  if (!wanted()) return;
  // Only lines wait for room: an error and the end are one each per child.
  const bool line = std::holds_alternative<StdoutLine>(event) || std::holds_alternative<StderrLine>(event);
  const std::size_t size = queuedBytes(event);
  {
    std::unique_lock lock(mutex_);
    if (line) space_.wait(lock, [&] { return !wanted() || bytes_ < kMaxQueuedEventBytes; });
    if (!wanted()) return;
    bytes_ += size;
    events_.push_back(std::move(event));
  }
  ready_.notify_one();
}

void Channel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::optional<Event> Channel::pop(std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !events_.empty() || closed_; };
  if (timeout) {
    if (!ready_.wait_for(lock, *timeout, ready)) return std::nullopt;
  } else {
    ready_.wait(lock, ready);
  }
  if (events_.empty()) return std::nullopt;
  Event event = std::move(events_.front());
  events_.pop_front();
  bytes_ -= queuedBytes(event);
  lock.unlock();
  space_.notify_all();
  return event;
}

void Channel::dropReceiver() {
  std::deque<Event> dropped;
  {
    std::lock_guard lock(mutex_);
    wanted_.store(false, std::memory_order_relaxed);
    dropped.swap(events_);
    bytes_ = 0;
  }
  space_.notify_all();
}

void SinkTarget::push(Event event) {
  if (!wanted()) return;
  if (sink_(std::move(event)) == Delivery::Enough) wanted_.store(false, std::memory_order_relaxed);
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
