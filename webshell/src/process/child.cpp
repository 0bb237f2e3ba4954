#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "process/internal.hpp"

namespace webshell::process {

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
  while (!bytes.empty()) {
    ssize_t n = ::write(state_->stdinWrite.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{"failed to write to the child's standard input: " + std::generic_category().message(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return success();
}

Result<void> Child::kill() {
  if (!state_) return Error{"no child"};
  std::lock_guard lock(state_->reapMutex);
  if (state_->reaped) return Error{"the child has already ended"};
  if (::kill(state_->pid, SIGKILL) != 0) {
    return Error{"failed to kill the child: " + std::generic_category().message(errno)};
  }
  return success();
}

}  // namespace webshell::process
