#pragma once

// What a child's threads, its Receiver and its Child handle share.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "process/unique_fd.hpp"
#include "webshell/process.hpp"

namespace webshell::process {

// The lines of one stream that one read completed, in the bytes they came
// in. A line's own text is made only where it is handed out: a receiver's
// text is then allocated by the thread that will most likely free it, which
// keeps the allocator's per-thread caches working instead of its locks.
struct LineRun {
  bool standardError = false;
  std::string bytes;
  // Where each line lies in bytes.
  struct Span {
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::vector<Span> lines;

  [[nodiscard]] std::string_view text(std::size_t line) const {
    return {bytes.data() + lines[line].offset, lines[line].length};
  }
  [[nodiscard]] std::optional<Event> event(std::size_t line) const;
  void clear() {
    bytes.clear();
    lines.clear();
  }
};

// Where a child's readers and its waiter put its events. A reader hands
// over the lines of one read at a time, so that what a line costs on the
// way is its own text and not a lock, a wake-up or an allocation.
class EventTarget {
 public:
  EventTarget() = default;
  EventTarget(const EventTarget&) = delete;
  EventTarget& operator=(const EventTarget&) = delete;
  virtual ~EventTarget() = default;
  // False once nobody wants more: readers then skip splitting lines.
  [[nodiscard]] virtual bool wanted() const = 0;
  // Takes the lines of run and leaves it empty.
  virtual void push(LineRun& run) = 0;
  // A stream's read error, or the end.
  virtual void push(Event event) = 0;
  // Called by the waiter after its Terminated event: no more will come.
  virtual void close() {}
};

// Events from a child's threads to its Receiver, bounded as process.hpp
// says; once the receiver is dropped, events are discarded at the door.
//
// The receiver takes everything queued at once and hands it out from there
// without the lock. What it took still counts against the bound until it
// comes back for more, so the bound covers all that waits to be received;
// a run that finds room is queued whole, so each reader can go past the
// bound by the lines of one read.
class Channel final : public EventTarget {
 public:
  [[nodiscard]] bool wanted() const override { return wanted_.load(std::memory_order_relaxed); }
  void push(LineRun& run) override;
  void push(Event event) override;
  void close() override;

  // For the receiver, on one thread at a time.
  std::optional<Event> pop(std::optional<std::chrono::milliseconds> timeout);
  void dropReceiver();

 private:
  using Queued = std::variant<LineRun, Event>;
  static std::size_t queuedBytes(const Queued& queued);
  void enqueue(Queued queued, bool waitForRoom);
  // Gives back what was handed out and takes what is queued; false when
  // nothing came within the timeout or nothing more will come.
  bool refill(std::optional<std::chrono::milliseconds> timeout);

  std::atomic<bool> wanted_{true};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::vector<Queued> queued_;  // under mutex_
  std::size_t bytes_ = 0;       // queued_ and taken_ together, under mutex_
  bool closed_ = false;         // under mutex_
  // The receiver's alone: what it took, and how far it has handed it out.
  std::vector<Queued> taken_;
  std::size_t next_ = 0;
  std::size_t nextLine_ = 0;
  std::size_t takenBytes_ = 0;
};

// Hands events straight to an EventSink.
class SinkTarget final : public EventTarget {
 public:
  explicit SinkTarget(EventSink sink) : sink_(std::move(sink)) {}
  [[nodiscard]] bool wanted() const override { return wanted_.load(std::memory_order_relaxed); }
  void push(LineRun& run) override;
  void push(Event event) override;

 private:
  void deliver(std::span<Event> events);

  EventSink sink_;
  std::atomic<bool> wanted_{true};
};

// A place in the list of running children that lead their own process
// groups, which killOwnGroups walks from a signal handler: places are made
// once and never freed, only taken and given back.
struct GroupSlot;
// A free place, marked taken; nullptr when none can be made.
GroupSlot* takeGroupSlot() noexcept;
// The group that killOwnGroups kills from now on.
void setGroupSlot(GroupSlot* slot, pid_t group) noexcept;
void giveBackGroupSlot(GroupSlot* slot) noexcept;

struct ChildState {
  pid_t pid = -1;
  ProcessGroup group = ProcessGroup::Shared;
  // For an Own child, from its start until it is reaped.
  GroupSlot* slot = nullptr;
  std::mutex reapMutex;
  // Set, under reapMutex, in the same step as the reap, so kill() can never
  // reach a process that has taken over the pid.
  bool reaped = false;
  // Its own lock: a write blocked on a child that does not read must not
  // hold up the reap or a kill.
  std::mutex stdinMutex;
  UniqueFd stdinWrite;  // non-blocking: a write waits in poll, so that stop can end the wait
  // The read end of the pipe that tells the readers to stop (see
  // Command::endGrace), shared with them; null without a grace.
  std::shared_ptr<UniqueFd> stop;
};

// Runs work on a detached thread (spawnDetached), with an error that
// isThreadSpawnFailure recognises.
Result<void> spawnThread(std::function<void()> work);

// Starts the command with its events going to target.
Result<Child> startInto(const Command& command, std::shared_ptr<EventTarget> target);

}  // namespace webshell::process
