#include <string>

#include "webshell/shell.hpp"

namespace webshell {

ShellState::ShellState(Options options) : options_(std::move(options)) {}

process::Command ShellState::command(std::string program) const { return process::Command(std::move(program)); }

Result<void> ShellState::open(std::string_view address, const UriLauncher& platform) const {
  if (!options_.open.allows(address)) return Error{"the address is not allowed to be opened"};
  const UriLauncher& launcher = options_.launcher ? options_.launcher : platform;
  if (!launcher) return Error{"no launcher for addresses"};
  return launcher(std::string(address));
}

bool ShellState::runAllowed(const RunScopeEntry& commandLine) const {
  for (const auto& entry : options_.runScope) {
    if (entry == commandLine) return true;
  }
  return false;
}

void ShellState::track(process::Child child) {
  std::lock_guard lock(mutex_);
  std::erase_if(webChildren_, [](const auto& entry) { return entry.second->ended(); });
  pid_t pid = child.pid();
  webChildren_.insert_or_assign(pid, std::make_shared<process::Child>(std::move(child)));
}

Result<void> ShellState::writeStdin(pid_t pid, std::string_view bytes) {
  std::shared_ptr<process::Child> child;
  {
    std::lock_guard lock(mutex_);
    auto it = webChildren_.find(pid);
    if (it == webChildren_.end()) return Error{"no child with pid " + std::to_string(pid)};
    child = it->second;
  }
  // Outside the lock: a child that does not read may keep this waiting.
  return child->write(bytes);
}

Result<void> ShellState::kill(pid_t pid) {
  std::shared_ptr<process::Child> child;
  {
    std::lock_guard lock(mutex_);
    auto it = webChildren_.find(pid);
    if (it == webChildren_.end()) return Error{"no child with pid " + std::to_string(pid)};
    child = std::move(it->second);
    webChildren_.erase(it);
  }
  return child->kill();
}

std::vector<pid_t> ShellState::trackedPids() const {
  std::lock_guard lock(mutex_);
  std::vector<pid_t> pids;
  for (const auto& [pid, child] : webChildren_) pids.push_back(pid);
  return pids;
}

void ShellState::stopTracked() {
  std::map<pid_t, std::shared_ptr<process::Child>> children;
  {
    std::lock_guard lock(mutex_);
    children.swap(webChildren_);
  }
  // A child that has ended already refuses the kill; nothing to do then.
  for (auto& [pid, child] : children) (void)child->kill();
}

}  // namespace webshell
