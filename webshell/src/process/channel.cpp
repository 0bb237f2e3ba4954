#include <string>
#include <system_error>
#include <thread>

#include "process/internal.hpp"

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

namespace {

std::mutex spawnerMutex;
ThreadSpawner& currentSpawner() {
  static ThreadSpawner spawner;
  return spawner;
}

Result<void> defaultSpawn(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return success();
  } catch (const std::system_error& e) {
    return Error{std::string(kThreadSpawnFailure) + ": " + e.code().message()};
  }
}

}  // namespace

void setThreadSpawner(ThreadSpawner spawner) {
  std::lock_guard lock(spawnerMutex);
  currentSpawner() = std::move(spawner);
}

Result<void> spawnThread(std::function<void()> work) {
  ThreadSpawner spawner;
  {
    std::lock_guard lock(spawnerMutex);
    spawner = currentSpawner();
  }
  if (!spawner) return defaultSpawn(std::move(work));
  auto result = spawner(std::move(work));
  if (!result.ok() && !isThreadSpawnFailure(result.error())) {
    return Error{std::string(kThreadSpawnFailure) + ": " + result.error().message};
  }
  return result;
}

}  // namespace webshell::process
