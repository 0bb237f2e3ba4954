#pragma once

// Small helpers for tests whose children are /bin/sh scripts or the probe.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace process_test
