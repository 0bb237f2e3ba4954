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

// Events from a child's threads to its Receiver. Unbounded while the receiver
// lives; once it is dropped, events are discarded at the door.
class Channel {
 public:
  // False once the receiver is gone: readers then skip splitting lines.
  [[nodiscard]] bool wanted() const { return wanted_.load(std::memory_order_relaxed); }
  void push(Event event);
  // Called by the waiter after its Terminated event: no more will come.
  void close();

  std::optional<Event> pop(std::optional<std::chrono::milliseconds> timeout);
  void dropReceiver();

 private:
  std::atomic<bool> wanted_{true};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Event> events_;
  bool closed_ = false;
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

}  // namespace webshell::process
