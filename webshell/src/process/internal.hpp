#pragma once

// What a child's threads, its Receiver and its Child handle share.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "process/unique_fd.hpp"
#include "webshell/process.hpp"

namespace webshell::process {

// Where a child's readers and its waiter put its events.
class EventTarget {
 public:
  EventTarget() = default;
  EventTarget(const EventTarget&) = delete;
  EventTarget& operator=(const EventTarget&) = delete;
  virtual ~EventTarget() = default;
  // False once nobody wants more: readers then skip splitting lines.
  [[nodiscard]] virtual bool wanted() const = 0;
  virtual void push(Event event) = 0;
  // Called by the waiter after its Terminated event: no more will come.
  virtual void close() {}
};

// Events from a child's threads to its Receiver, bounded as process.hpp
// says; once the receiver is dropped, events are discarded at the door.
class Channel final : public EventTarget {
 public:
  [[nodiscard]] bool wanted() const override { return wanted_.load(std::memory_order_relaxed); }
  void push(Event event) override;
  void close() override;

  std::optional<Event> pop(std::optional<std::chrono::milliseconds> timeout);
  void dropReceiver();

 private:
  std::atomic<bool> wanted_{true};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::deque<Event> events_;
  std::size_t bytes_ = 0;
  bool closed_ = false;
};

// Hands events straight to an EventSink.
class SinkTarget final : public EventTarget {
 public:
  explicit SinkTarget(EventSink sink) : sink_(std::move(sink)) {}
  [[nodiscard]] bool wanted() const override { return wanted_.load(std::memory_order_relaxed); }
  void push(Event event) override;

 private:
  EventSink sink_;
  std::atomic<bool> wanted_{true};
};

struct ChildState {
  pid_t pid = -1;
  std::mutex reapMutex;
  // Set, under reapMutex, in the same step as the reap, so kill() can never
  // reach a process that has taken over the pid.
  bool reaped = false;
  // Its own lock: a write blocked on a child that does not read must not
  // hold up the reap or a kill.
  std::mutex stdinMutex;
  UniqueFd stdinWrite;
};

// Runs work on a detached thread (spawnDetached), with an error that
// isThreadSpawnFailure recognises.
Result<void> spawnThread(std::function<void()> work);

// Starts the command with its events going to target.
Result<Child> startInto(const Command& command, std::shared_ptr<EventTarget> target);

}  // namespace webshell::process
