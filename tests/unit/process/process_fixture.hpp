#pragma once

// Small helpers for tests whose children are /bin/sh scripts.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "webshell/process.hpp"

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

// The one-letter state of a process ('Z' for a zombie), or 0 once it is gone.
inline char processState(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

inline bool reaped(pid_t pid) {
  return eventually([pid] { return processState(pid) == 0; });
}

// True when this process has no child at all, not even a zombie.
inline bool noChildren() {
  int status;
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

inline wp::Command sh(const std::string& script) { return wp::Command("/bin/sh").args({"-c", script}); }

}  // namespace process_test
