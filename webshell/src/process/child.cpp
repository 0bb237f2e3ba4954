#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <string>
#include <system_error>

#include "process/internal.hpp"

namespace webshell::process {

// ---- Children that lead their own groups ---------------------------------

// A place's group: 0 free, kTaken between takeGroupSlot and the start, else
// the group of a child not yet reaped.
struct GroupSlot {
  std::atomic<pid_t> group{0};
  GroupSlot* next = nullptr;
};

namespace {
constexpr pid_t kTaken = -1;
// New places go at the front; a place is never unlinked, so a signal
// handler can walk the list whatever the other threads do with it.
std::atomic<GroupSlot*> groupSlots{nullptr};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<GroupSlot*>::is_always_lock_free,
              "killOwnGroups reads them in a signal handler");
}  // namespace

GroupSlot* takeGroupSlot() noexcept {
  for (GroupSlot* slot = groupSlots.load(std::memory_order_acquire); slot; slot = slot->next) {
    pid_t expected = 0;
    if (slot->group.compare_exchange_strong(expected, kTaken)) return slot;
  }
  auto* slot = new (std::nothrow) GroupSlot;
  if (!slot) return nullptr;
  slot->group.store(kTaken, std::memory_order_relaxed);
  slot->next = groupSlots.load(std::memory_order_relaxed);
  while (!groupSlots.compare_exchange_weak(slot->next, slot, std::memory_order_release, std::memory_order_relaxed)) {
  }
  return slot;
}

void setGroupSlot(GroupSlot* slot, pid_t group) noexcept { slot->group.store(group); }

void giveBackGroupSlot(GroupSlot* slot) noexcept { slot->group.store(0); }

void killOwnGroups() noexcept {
  for (GroupSlot* slot = groupSlots.load(std::memory_order_acquire); slot; slot = slot->next) {
    if (pid_t group = slot->group.load(); group > 0) ::kill(-group, SIGKILL);
  }
}

namespace {
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void killOwnGroupsThenEnd(int signal) {
  const int saved = errno;
  killOwnGroups();
  // SA_RESETHAND has put the default action back; the signal, blocked while
  // this handler runs, ends the process as soon as it returns.
  ::raise(signal);
  errno = saved;
}
}  // namespace

void killOwnGroupsOnEndingSignals() {
  for (int signal : kEndingSignals) {
    struct sigaction current = {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    // An ignored signal stays ignored (nohup, a background job), and a
    // handler of someone else's stays theirs.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action = {};
    action.sa_handler = killOwnGroupsThenEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

// ---- Child -----------------------------------------------------------------

Child::Child(std::shared_ptr<ChildState> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    closeStdin();
    state_ = std::move(other.state_);
  }
  return *this;
}
// The waiter still holds the state, so standard input is closed here and
// not left to the last owner.
Child::~Child() { closeStdin(); }

pid_t Child::pid() const { return state_ ? state_->pid : -1; }

bool Child::ended() const {
  if (!state_) return true;
  std::lock_guard lock(state_->reapMutex);
  return state_->reaped;
}

void Child::closeStdin() {
  if (!state_) return;
  std::lock_guard lock(state_->stdinMutex);
  state_->stdinWrite.reset();
}

Result<void> Child::write(std::string_view bytes) {
  if (!state_) return Error{"no child"};
  std::lock_guard lock(state_->stdinMutex);
  if (!state_->stdinWrite.valid()) return Error{"the child's standard input is closed"};
  const int fd = state_->stdinWrite.get();
  const int stop = state_->stop ? state_->stop->get() : -1;
  auto failed = [](int error) {
    return Error{"failed to write to the child's standard input: " + std::generic_category().message(error)};
  };
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return failed(errno);
    // The pipe is full: wait for room, or for the end of the child. An
    // error on the pipe (no reader left) is for the next write to name.
    pollfd fds[2] = {{.fd = fd, .events = POLLOUT, .revents = 0}, {.fd = stop, .events = POLLIN, .revents = 0}};
    if (::poll(fds, stop >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (fds[1].revents != 0) return Error{"the child has ended; what it left unread of its standard input is dropped"};
  }
  return success();
}

Result<void> Child::kill() {
  if (!state_) return Error{"no child"};
  std::lock_guard lock(state_->reapMutex);
  if (state_->reaped) return Error{"the child has already ended"};
  // The child itself as well, in case it has moved to another group since.
  const bool group = state_->group == ProcessGroup::Own && ::kill(-state_->pid, SIGKILL) == 0;
  if (::kill(state_->pid, SIGKILL) != 0 && !group) {
    return Error{"failed to kill the child: " + std::generic_category().message(errno)};
  }
  return success();
}

}  // namespace webshell::process
