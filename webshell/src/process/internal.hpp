#pragma once

// What a child's threads, its Receiver and its Child handle share.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "process/unique_fd.hpp"
#include "webshell/process.hpp"

namespace webshell::process {

// Where a child's readers and its waiter put its events. A reader hands
// over the lines of one read at a time, so that what a line costs on the
// way is its own text and not a lock, a wake-up or an allocation of the
// queue.
class EventTarget {
 public:
  EventTarget() = default;
  EventTarget(const EventTarget&) = delete;
  EventTarget& operator=(const EventTarget&) = delete;
  virtual ~EventTarget() = default;
  // False once nobody wants more: readers then skip splitting lines.
  [[nodiscard]] virtual bool wanted() const = 0;
  // Takes every event of events, in order, and leaves it empty (its storage
  // may have been swapped for other storage of the target's, to be reused).
  // One call holds lines of one stream only, or one error, or the end.
  virtual void push(std::vector<Event>& events) = 0;
  void pushOne(Event event) {
    std::vector<Event> one;
    one.push_back(std::move(event));
    push(one);
  }
  // Called by the waiter after its Terminated event: no more will come.
  virtual void close() {}
};

// Events from a child's threads to its Receiver, bounded as process.hpp
// says; once the receiver is dropped, events are discarded at the door.
//
// The receiver takes everything queued at once and hands it out from there
// without the lock. What it took still counts against the bound until it
// comes back for more, so the bound covers all that waits to be received;
// a batch that finds room is queued whole, so each reader can go past the
// bound by the lines of one read.
class Channel final : public EventTarget {
 public:
  [[nodiscard]] bool wanted() const override { return wanted_.load(std::memory_order_relaxed); }
  void push(std::vector<Event>& events) override;
  void close() override;

  // For the receiver, on one thread at a time.
  std::optional<Event> pop(std::optional<std::chrono::milliseconds> timeout);
  void dropReceiver();

 private:
  // Gives back what was handed out and takes what is queued; false when
  // nothing came within the timeout or nothing more will come.
  bool refill(std::optional<std::chrono::milliseconds> timeout);

  std::atomic<bool> wanted_{true};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::vector<Event> queued_;  // under mutex_
  std::size_t bytes_ = 0;      // queued_ and taken_ together, under mutex_
  bool closed_ = false;        // under mutex_
  // The receiver's alone.
  std::vector<Event> taken_;
  std::size_t next_ = 0;
  std::size_t takenBytes_ = 0;
};

// Hands events straight to an EventSink.
class SinkTarget final : public EventTarget {
 public:
  explicit SinkTarget(EventSink sink) : sink_(std::move(sink)) {}
  [[nodiscard]] bool wanted() const override { return wanted_.load(std::memory_order_relaxed); }
  void push(std::vector<Event>& events) override;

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
