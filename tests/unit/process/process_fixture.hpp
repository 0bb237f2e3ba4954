#pragma once

// Small helpers for tests whose children are /bin/sh scripts or the probe.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "webshell/process.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace process_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace wp = webshell::process;

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "webshell-process-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }
  [[nodiscard]] fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void writeFile(const fs::path& file, const std::string& text,
                      fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(file, std::ios::binary) << text;
  fs::permissions(file, mode);
}

inline void writeScript(const fs::path& file, const std::string& body) {
  writeFile(file, "#!/bin/sh\n" + body + "\n", fs::perms::owner_all);
}

inline std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Collected {
  std::vector<std::string> out;
  std::vector<std::string> err;
  std::vector<std::string> readErrors;
  std::optional<wp::Terminated> end;
  bool timedOut = false;
};

// Receives until the channel closes, or gives up after the timeout.
inline Collected collect(wp::Receiver& events, std::chrono::milliseconds timeout = 20s) {
  Collected c;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) {
      c.timedOut = true;
      return c;
    }
    auto event = events.recvFor(left);
    if (!event) {
      c.timedOut = !c.end.has_value();
      return c;
    }
    if (c.end) ADD_FAILURE() << "an event came after Terminated";
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, wp::StdoutLine>) c.out.push_back(std::move(e.text));
          if constexpr (std::is_same_v<E, wp::StderrLine>) c.err.push_back(std::move(e.text));
          if constexpr (std::is_same_v<E, wp::ReadError>) c.readErrors.push_back(std::move(e.message));
          if constexpr (std::is_same_v<E, wp::Terminated>) c.end = e;
        },
        *event);
  }
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) all += '\n';
    all += lines[i];
  }
  return all;
}

template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds timeout = 20s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

enum class ProcessState { Running, Zombie, Gone };

inline std::ostream& operator<<(std::ostream& out, ProcessState state) {
  switch (state) {
    case ProcessState::Running:
      return out << "running";
    case ProcessState::Zombie:
      return out << "zombie";
    case ProcessState::Gone:
      return out << "gone";
  }
  return out;
}

// Gone once it has been reaped; a zombie still has its pid. The peek at an
// exit leaves it for the facility's own waiter to collect.
inline ProcessState processState(pid_t pid) {
  if (::kill(pid, 0) == -1 && errno == ESRCH) return ProcessState::Gone;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
    return ProcessState::Zombie;
  }
  return ProcessState::Running;
}

inline bool reaped(pid_t pid) {
  return eventually([pid] { return processState(pid) == ProcessState::Gone; });
}

// The probe program of this folder, which reports its own state.
inline std::string probePath() { return WEBSHELL_PROCESS_PROBE; }

// Our environment as the process was started with it, copied before main
// runs and so before any test sets or unsets a variable.
inline std::vector<std::string> environmentAtStart() {
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  return entries;
}
inline const std::vector<std::string> kEnvironmentAtStart = environmentAtStart();

// True when this process has no child at all, not even a zombie.
inline bool noChildren() {
  int status;
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

inline wp::Command sh(const std::string& script) { return wp::Command("/bin/sh").args({"-c", script}); }

// Tells whether processes that are not our children still live, without
// /proc and whoever reaps them: each holder keeps the writing end of a FIFO
// open, whose reading end sees end-of-file once every holder has ended.
class LifeLine {
 public:
  LifeLine() : path_((dir_ / "life").string()) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Open already, so a holder's open for writing does not wait.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open the FIFO");
  }
  LifeLine(const LifeLine&) = delete;
  LifeLine& operator=(const LifeLine&) = delete;
  ~LifeLine() { ::close(fd_); }

  // Shell words for a subshell that holds the line, says so, and goes on
  // with `then`: put " &" after them to leave it running. The tag names the
  // holder for awaitHolder.
  [[nodiscard]] std::string hold(const std::string& then, const std::string& tag = "") const {
    return "(exec 3>\"" + path_ + "\"; echo >&3; : > \"" + path_ + ".held" + tag + "\"; " + then + ")";
  }
  // Shell words that wait until the holder of that tag holds the line.
  [[nodiscard]] std::string awaitHolder(const std::string& tag = "") const {
    return "until [ -e \"" + path_ + ".held" + tag + "\" ]; do sleep 0.01; done";
  }
  // For a line whose holders said so to another process (a forked one).
  void heldElsewhere() { marks_ = std::max(marks_, 1); }
  // True once `holders` have said they hold it.
  bool held(int holders = 1, std::chrono::milliseconds timeout = 20s) {
    return wait(timeout, [&] { return marks_ >= holders; });
  }
  // True once every holder has ended.
  bool cut(std::chrono::milliseconds timeout = 20s) {
    return wait(timeout, [&] { return ended_; });
  }

 private:
  template <class Done>
  bool wait(std::chrono::milliseconds timeout, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      // The read below decides; poll only waits for it.
      pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 100))) < 0) {
        std::this_thread::sleep_for(10ms);
      }
      char buffer[256];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) marks_ += static_cast<int>(std::count(buffer, buffer + n, '\n'));
      // Before the first holder, no writer is no end.
      if (n == 0 && marks_ > 0) ended_ = true;
    }
    return true;
  }

  TempDir dir_;
  std::string path_;
  int fd_ = -1;
  int marks_ = 0;
  bool ended_ = false;
};

}  // namespace process_test
