#include <string>

#include "process/internal.hpp"
#include "webshell/threads.hpp"

namespace webshell::process {

void Channel::push(Event event) {
  if (!wanted()) return;
  {
    std::lock_guard lock(mutex_);
    if (!wanted()) return;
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
  return event;
}

void Channel::dropReceiver() {
  std::deque<Event> dropped;
  {
    std::lock_guard lock(mutex_);
    wanted_.store(false, std::memory_order_relaxed);
    dropped.swap(events_);
  }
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
