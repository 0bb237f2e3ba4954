// Draining a child's standard output: the shell-command facility against
// `cat > /dev/null` reading the same bytes from a pipe.
//
//   drain [--gib N] [--rounds N] [--producer dd|head]
//   drain --lines [--rounds N]
//
// The child writes N GiB of zeros: `dd bs=64K` (the default) writes a pipe's
// worth at a time, `head -c` writes 4 KiB pieces and so measures itself as
// much as the reader. Each round runs, in turn (the order rotates):
//   facility, dropped:   the child started by the facility, both handles dropped at
//                        once, as the service launches do; timed until the
//                        child has been reaped
//   facility, listening: the same with the receiver kept and every event
//                        taken, until Terminated
//   cat:                 `<child> | cat > /dev/null` under /bin/sh, timed
//                        until the shell is reaped
// and reports median throughput and the ratio to cat.
//
// --lines measures lines per second instead: 64 MiB of lines of 16, 128 and
// 1024 bytes from `yes | head`, each line an event taken from the facility's
// receiver, against the same producer's output through `cat` into a pipe that
// this program reads to its end. One JSON line per length. Nothing here is a
// test.
// Build it in the release preset: build-release/bench/drain.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "webshell/process.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

using Clock = std::chrono::steady_clock;
namespace wp = webshell::process;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The producer's command line, as a list and as shell text.
std::vector<std::string> producer;
std::string producerText() {
  std::string text;
  for (const auto& word : producer) text += (text.empty() ? "" : " ") + word;
  return text;
}

wp::Command producerCommand() { return wp::Command(producer.front()).args({producer.begin() + 1, producer.end()}); }

double drainDropped() {
  auto t0 = Clock::now();
  auto started = producerCommand().start();
  if (!started.ok()) {
    std::fprintf(stderr, "drain: %s\n", started.error().message.c_str());
    std::exit(1);
  }
  {
    // Only the reap is watched: events go nowhere, as for a service.
    auto events = std::move(started->events);
  }
  while (!started->child.ended()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return seconds(Clock::now() - t0);
}

double drainListening(std::size_t expected) {
  auto t0 = Clock::now();
  auto started = producerCommand().start();
  if (!started.ok()) {
    std::fprintf(stderr, "drain: %s\n", started.error().message.c_str());
    std::exit(1);
  }
  std::size_t got = 0;
  while (auto event = started->events.recv()) {
    if (auto* line = std::get_if<wp::StdoutLine>(&*event)) got += line->text.size();
  }
  double t = seconds(Clock::now() - t0);
  if (got != expected) {
    std::fprintf(stderr, "drain: received %zu of %zu bytes\n", got, expected);
    std::exit(1);
  }
  return t;
}

double drainCat() {
  std::string script = producerText() + " | cat > /dev/null";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::perror("drain: posix_spawn");
    std::exit(1);
  }
  int status;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return seconds(Clock::now() - t0);
}

// --- lines per second -------------------------------------------------------

std::string linesScript(std::size_t lineBytes, std::size_t lines) {
  return "yes " + std::string(lineBytes - 1, 'y') + " 2>/dev/null | head -n " + std::to_string(lines);
}

double linesFacility(const std::string& script, std::size_t lines) {
  auto t0 = Clock::now();
  auto started = wp::Command("/bin/sh").args({"-c", script}).start();
  if (!started.ok()) {
    std::fprintf(stderr, "drain: %s\n", started.error().message.c_str());
    std::exit(1);
  }
  std::size_t got = 0;
  while (auto event = started->events.recv()) got += std::holds_alternative<wp::StdoutLine>(*event) ? 1 : 0;
  double t = seconds(Clock::now() - t0);
  if (got != lines) {
    std::fprintf(stderr, "drain: received %zu of %zu lines\n", got, lines);
    std::exit(1);
  }
  return t;
}

double linesCat(const std::string& script, std::size_t lines) {
  std::string piped = script + " | cat";
  const char* argv[] = {"/bin/sh", "-c", piped.c_str(), nullptr};
  int fds[2];
  if (pipe(fds) != 0 || fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(fds[1], F_SETFD, FD_CLOEXEC) != 0) {
    std::perror("drain: pipe");
    std::exit(1);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::perror("drain: posix_spawn");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::vector<char> buffer(64 * 1024);
  std::size_t got = 0;
  for (ssize_t n; (n = read(fds[0], buffer.data(), buffer.size())) != 0;) {
    if (n < 0) continue;
    got += static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + n, '\n'));
  }
  close(fds[0]);
  int status;
  while (waitpid(pid, &status, 0) < 0) {
  }
  double t = seconds(Clock::now() - t0);
  if (got != lines) {
    std::fprintf(stderr, "drain: cat passed %zu of %zu lines\n", got, lines);
    std::exit(1);
  }
  return t;
}

double median(std::vector<double> v);

int linesMain(int rounds) {
  for (std::size_t lineBytes : {16, 128, 1024}) {
    const std::size_t lines = (std::size_t{64} << 20) / lineBytes;
    const std::string script = linesScript(lineBytes, lines);
    std::vector<double> facility, cat;
    linesFacility(script, lines);  // warm-up, not counted
    linesCat(script, lines);
    for (int r = 0; r < rounds; ++r) {
      if (r % 2) {
        cat.push_back(linesCat(script, lines));
        facility.push_back(linesFacility(script, lines));
      } else {
        facility.push_back(linesFacility(script, lines));
        cat.push_back(linesCat(script, lines));
      }
    }
    std::printf("{\"line_bytes\":%zu,\"lines\":%zu,\"facility_lines_per_s\":%.0f,\"cat_lines_per_s\":%.0f}\n",
                lineBytes, lines, static_cast<double>(lines) / median(facility),
                static_cast<double>(lines) / median(cat));
    std::fflush(stdout);
  }
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  double gib = 4;
  int rounds = 7;
  std::string kind = "dd";
  bool lines = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--lines")) {
      lines = true;
      continue;
    }
    if (i + 1 >= argc) break;
    if (!std::strcmp(argv[i], "--gib")) gib = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--producer")) kind = argv[i + 1];
    ++i;
  }
  // As in the application, a write to a closed pipe is an error here.
  signal(SIGPIPE, SIG_IGN);
  if (lines) return linesMain(rounds);
  const auto size = static_cast<std::size_t>(gib * (1ull << 30));
  const std::size_t block = 64 * 1024;
  if (kind == "head") {
    producer = {"head", "-c", std::to_string(size), "/dev/zero"};
  } else {
    producer = {"dd", "if=/dev/zero", "bs=" + std::to_string(block), "count=" + std::to_string(size / block),
                "status=none"};
  }

  struct Contender {
    const char* name;
    std::function<double()> run;
    std::vector<double> times;
  };
  std::vector<Contender> contenders = {
      {"facility, dropped", [&] { return drainDropped(); }, {}},
      {"facility, listening", [&] { return drainListening(size / block * block); }, {}},
      {"cat > /dev/null", [&] { return drainCat(); }, {}},
  };
  for (auto& c : contenders) c.run();  // warm-up, not counted
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      auto& c = contenders[(k + static_cast<std::size_t>(r)) % contenders.size()];
      c.times.push_back(c.run());
    }
  }

  const double catRate = gib / median(contenders.back().times);
  std::printf("drain of %.2f GiB from `%s`, median of %d interleaved rounds\n", gib, producerText().c_str(), rounds);
  for (const auto& c : contenders) {
    double rate = gib / median(c.times);
    std::printf("  %-20s %7.3f s  %6.2f GiB/s  ratio to cat %.2f\n", c.name, median(c.times), rate, rate / catRate);
  }
  return 0;
}
