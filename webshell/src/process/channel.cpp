#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "process/internal.hpp"
#include "webshell/threads.hpp"

namespace webshell::process {

std::optional<Event> LineRun::event(std::size_t line) const {
  // Made in place, so the text is written once and never moved.
  std::optional<Event> made;
  if (standardError) {
    std::get<StderrLine>(made.emplace(std::in_place_type<StderrLine>)).text.assign(text(line));
  } else {
    std::get<StdoutLine>(made.emplace(std::in_place_type<StdoutLine>)).text.assign(text(line));
  }
  return made;
}

// What a queued entry takes of the bound: the memory it holds and its place
// in the queue.
std::size_t Channel::queuedBytes(const Queued& queued) {
  if (const auto* run = std::get_if<LineRun>(&queued)) {
    return sizeof(Queued) + run->bytes.capacity() + run->lines.capacity() * sizeof(LineRun::Span);
  }
  return sizeof(Queued) + std::visit(
                              [](const auto& e) -> std::size_t {
                                using E = std::decay_t<decltype(e)>;
                                if constexpr (std::is_same_v<E, ReadError>) return e.message.size();
                                if constexpr (std::is_same_v<E, Terminated>) return 0;
                                if constexpr (std::is_same_v<E, StdoutLine> || std::is_same_v<E, StderrLine>) {
                                  return e.text.size();
                                }
                              },
                              std::get<Event>(queued));
}

void Channel::enqueue(Queued queued, bool waitForRoom) {
  if (!wanted()) return;
  const std::size_t size = queuedBytes(queued);
  {
    std::unique_lock lock(mutex_);
    if (waitForRoom) space_.wait(lock, [&] { return !wanted() || bytes_ < kMaxQueuedEventBytes; });
    if (!wanted()) return;
    bytes_ += size;
    queued_.push_back(std::move(queued));
  }
  ready_.notify_one();
}

void Channel::push(LineRun& run) {
  if (run.lines.empty()) return;
  // Only lines wait for room: an error and the end are one each per child.
  enqueue(std::exchange(run, LineRun{.standardError = run.standardError, .bytes = {}, .lines = {}}), true);
}

void Channel::push(Event event) { enqueue(std::move(event), false); }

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
  nextLine_ = 0;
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
  Queued& queued = taken_[next_];
  if (const auto* run = std::get_if<LineRun>(&queued)) {
    const std::size_t line = nextLine_++;
    if (nextLine_ == run->lines.size()) {
      ++next_;
      nextLine_ = 0;
    }
    return run->event(line);
  }
  ++next_;
  return std::move(std::get<Event>(queued));
}

void Channel::dropReceiver() {
  std::vector<Queued> dropped;
  {
    std::lock_guard lock(mutex_);
    wanted_.store(false, std::memory_order_relaxed);
    dropped.swap(queued_);
    bytes_ = 0;
  }
  space_.notify_all();
  taken_ = {};
  next_ = 0;
  nextLine_ = 0;
  takenBytes_ = 0;
}

void SinkTarget::deliver(std::span<Event> events) {
  if (sink_(events) == Delivery::Enough) wanted_.store(false, std::memory_order_relaxed);
}

void SinkTarget::push(LineRun& run) {
  if (wanted() && !run.lines.empty()) {
    std::vector<Event> events;
    events.reserve(run.lines.size());
    for (std::size_t i = 0; i < run.lines.size(); ++i) events.push_back(std::move(*run.event(i)));
    deliver(events);
  }
  run.clear();
}

void SinkTarget::push(Event event) {
  if (wanted()) deliver(std::span<Event>(&event, 1));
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
