#include <signal.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

#include "platform/posix.hpp"
#include "process/internal.hpp"
#include "webshell/shell.hpp"

namespace webshell {

// A child of web content, and what waits to be written to its standard
// input. One writer thread at a time drains the queue, so writes keep their
// order and the main thread never waits on a child that does not read.
struct ShellState::Tracked {
  Tracked(std::shared_ptr<process::Child> c, std::string o, Reach r)
      : child(std::move(c)), owner(std::move(o)), reach(r) {}
  const std::shared_ptr<process::Child> child;
  const std::string owner;  // the web view that started it
  const Reach reach;
  std::mutex inputMutex;
  std::deque<std::pair<std::string, std::function<void(Result<void>)>>> input;
  std::size_t pendingBytes = 0;
  bool writing = false;
};

namespace {
using Done = std::function<void(Result<void>)>;
// What a gone page's children must have left unwritten for the memory to be
// worth handing back at once.
constexpr std::size_t kReturnAfterDropping = std::size_t{1} << 20;
}  // namespace

ShellState::ShellState(ShellSettings settings, UriLauncher launcher)
    : settings_(std::move(settings)), launcher_(std::move(launcher)) {}

process::Command ShellState::command(std::string program) const { return process::Command(std::move(program)); }

Result<void> ShellState::open(std::string_view address, const UriLauncher& platform) const {
  if (!settings_.open.allows(address)) return Error{"the address is not allowed to be opened"};
  const UriLauncher& launcher = launcher_ ? launcher_ : platform;
  if (!launcher) return Error{"no launcher for addresses"};
  return launcher(std::string(address));
}

Result<std::shared_ptr<process::Child>> ShellState::startTracked(std::string owner, Reach reach,
                                                                 const std::function<Result<process::Child>()>& start) {
  // Started under the lock, so that two requests at once cannot both take
  // the last place.
  std::lock_guard lock(mutex_);
  std::erase_if(webChildren_, [](const auto& entry) { return entry.second->child->ended(); });
  const auto running = std::count_if(webChildren_.begin(), webChildren_.end(),
                                     [&](const auto& entry) { return entry.second->owner == owner; });
  if (static_cast<std::size_t>(running) >= kMaxWebChildren) {
    return Error{"too many running children for web view " + owner + " (at most " + std::to_string(kMaxWebChildren) +
                 ")"};
  }
  auto started = start();
  if (!started.ok()) return started.error();
  auto child = std::make_shared<process::Child>(std::move(started.value()));
  webChildren_.insert_or_assign(child->pid(), std::make_shared<Tracked>(child, std::move(owner), reach));
  return child;
}

namespace {
Error noChild(pid_t pid) { return Error{"no child with pid " + std::to_string(pid)}; }
}  // namespace

bool ShellState::reachable(const Tracked& tracked, std::string_view owner) {
  return tracked.reach == Reach::ByPid && tracked.owner == owner;
}

void ShellState::drainInput(const std::shared_ptr<Tracked>& tracked) {
  // A child that has gone makes the write fail with EPIPE; the signal that
  // comes with it stays pending on this thread instead of ending the process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  for (;;) {
    std::pair<std::string, Done> next;
    {
      std::lock_guard lock(tracked->inputMutex);
      if (tracked->input.empty()) {
        tracked->writing = false;
        return;
      }
      next = std::move(tracked->input.front());
      tracked->input.pop_front();
      tracked->pendingBytes -= next.first.size();
    }
    next.second(tracked->child->write(next.first));
  }
}

void ShellState::writeStdin(pid_t pid, std::string_view owner, std::string bytes, Done done) {
  std::shared_ptr<Tracked> tracked;
  {
    std::lock_guard lock(mutex_);
    auto it = webChildren_.find(pid);
    if (it != webChildren_.end() && reachable(*it->second, owner)) tracked = it->second;
  }
  if (!tracked) {
    done(noChild(pid));
    return;
  }
  bool start = false;
  {
    std::unique_lock lock(tracked->inputMutex);
    if (tracked->pendingBytes + bytes.size() > kMaxPendingStdin) {
      lock.unlock();
      done(Error{"more than " + std::to_string(kMaxPendingStdin >> 20) + " MiB would wait for the standard input of " +
                 std::to_string(pid)});
      return;
    }
    tracked->pendingBytes += bytes.size();
    tracked->input.emplace_back(std::move(bytes), std::move(done));
    start = !std::exchange(tracked->writing, true);
  }
  if (!start) return;
  if (auto spawned = process::spawnThread([tracked] { drainInput(tracked); }); !spawned.ok()) {
    std::deque<std::pair<std::string, Done>> failed;
    {
      std::lock_guard lock(tracked->inputMutex);
      failed.swap(tracked->input);
      tracked->pendingBytes = 0;
      tracked->writing = false;
    }
    for (auto& [unused, callback] : failed) callback(spawned.error());
  }
}

std::size_t ShellState::stop(Tracked& tracked) {
  // A child that has ended already refuses the kill; nothing to do then.
  (void)tracked.child->kill();
  // What waits for its input goes now; a write under way ends with the
  // child, which was reading it.
  std::deque<std::pair<std::string, Done>> dropped;
  std::size_t bytes = 0;
  {
    std::lock_guard lock(tracked.inputMutex);
    dropped.swap(tracked.input);
    bytes = std::exchange(tracked.pendingBytes, 0);
  }
  const Error gone{"child " + std::to_string(tracked.child->pid()) + " was stopped before this was written"};
  for (auto& [unused, done] : dropped) done(gone);
  return bytes;
}

Result<void> ShellState::kill(pid_t pid, std::string_view owner) {
  std::shared_ptr<Tracked> tracked;
  {
    std::lock_guard lock(mutex_);
    auto it = webChildren_.find(pid);
    if (it == webChildren_.end() || !reachable(*it->second, owner)) return noChild(pid);
    tracked = std::move(it->second);
    webChildren_.erase(it);
  }
  auto killed = tracked->child->kill();
  stop(*tracked);
  return killed;
}

void ShellState::stopChildrenOf(std::string_view owner) {
  std::vector<std::shared_ptr<Tracked>> children;
  {
    std::lock_guard lock(mutex_);
    for (auto it = webChildren_.begin(); it != webChildren_.end();) {
      if (it->second->owner == owner) {
        children.push_back(std::move(it->second));
        it = webChildren_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::size_t dropped = 0;
  for (auto& tracked : children) dropped += stop(*tracked);
  // Up to 16 MiB a child that nothing will use again: the allocator would
  // keep most of it from the system for good.
  if (dropped >= kReturnAfterDropping) platform::returnFreeMemory();
}

std::vector<pid_t> ShellState::trackedPids() const {
  std::lock_guard lock(mutex_);
  std::vector<pid_t> pids;
  for (const auto& [pid, tracked] : webChildren_) pids.push_back(pid);
  return pids;
}

void ShellState::stopTracked() {
  std::map<pid_t, std::shared_ptr<Tracked>> children;
  {
    std::lock_guard lock(mutex_);
    children.swap(webChildren_);
  }
  for (auto& [pid, tracked] : children) stop(*tracked);
}

}  // namespace webshell
