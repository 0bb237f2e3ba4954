// A child for the process tests that reports what it was started with, read
// from itself through POSIX calls alone, so the tests need no /proc:
//   process_probe environment   every entry of its environment, each ended by NUL
//   process_probe descriptors   its open descriptors, one number a line
//   process_probe signals       "blocked:" and "ignored:" lines, each followed by
//                               the numbers of the signals in that state
// With --to <file> first, the report goes to <file> instead of standard
// output, and the arguments after the report's name, each ended by NUL, to
// <file>.args; the report is renamed into place last, so once <file> exists
// both are whole.
//   process_probe session <program> [arguments...]
//                               runs the program in a session of its own, as a
//                               daemon leaves its parent's process group

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

std::string environment() {
  std::string out;
  for (char** e = environ; e && *e; ++e) {
    out += *e;
    out += '\0';
  }
  return out;
}

std::string descriptors() {
  // Checked before anything here opens a descriptor of its own.
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > (1L << 20)) limit = 1L << 20;
  std::string out;
  for (int fd = 0; fd < limit; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) out += std::to_string(fd) + "\n";
  }
  return out;
}

std::string signals() {
  sigset_t blocked;
  sigemptyset(&blocked);
  ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
  std::string blockedLine = "blocked:";
  std::string ignoredLine = "ignored:";
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&blocked, sig) == 1) blockedLine += " " + std::to_string(sig);
    struct sigaction action = {};
    if (::sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {  // NOLINT
      ignoredLine += " " + std::to_string(sig);
    }
  }
  return blockedLine + "\n" + ignoredLine + "\n";
}

bool writeAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool writeFile(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = writeAll(fd, text);
  return ::close(fd) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  const char* to = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--to") == 0) {
    to = argv[2];
    next = 3;
  }
  if (next >= argc) {
    std::fputs(
        "usage: process_probe [--to <file>] environment|descriptors|signals [arguments...]\n"
        "       process_probe session <program> [arguments...]\n",
        stderr);
    return 2;
  }
  const std::string what = argv[next];
  if (what == "session" && !to && next + 1 < argc) {
    if (::setsid() < 0) return 1;
    ::execvp(argv[next + 1], argv + next + 1);
    return 127;
  }
  std::string report;
  if (what == "environment") {
    report = environment();
  } else if (what == "descriptors") {
    report = descriptors();
  } else if (what == "signals") {
    report = signals();
  } else {
    std::fprintf(stderr, "process_probe: unknown report %s\n", what.c_str());
    return 2;
  }
  if (!to) return writeAll(STDOUT_FILENO, report) ? 0 : 1;

  std::string arguments;
  for (int i = next + 1; i < argc; ++i) {
    arguments += argv[i];
    arguments += '\0';
  }
  const std::string file = to;
  return writeFile(file + ".args", arguments) && writeFile(file + ".partial", report) &&
                 ::rename((file + ".partial").c_str(), to) == 0
             ? 0
             : 1;
}
