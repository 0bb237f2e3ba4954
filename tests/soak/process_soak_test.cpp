// The shell-command facility under load and faults: a child that floods
// both streams while many others start and exit at once, and thread
// creation refused at every point a start needs a thread. Afterwards the
// process holds exactly the descriptors, threads and children it had before.
//
// The flooding child is this very program started with --flood.

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "webshell/process.hpp"
#include "webshell/threads.hpp"

namespace {

namespace wp = webshell::process;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string selfPath;

// Writes 4 KiB lines to both streams until a write fails.
[[noreturn]] void flood() {
  std::string line(4095, 'x');
  line += '\n';
  for (;;) {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (::write(fd, line.data(), line.size()) < 0) ::_exit(0);
    }
  }
}

std::size_t entries(const char* dir) {
  std::size_t n = 0;
  if (DIR* d = ::opendir(dir)) {
    while (auto* e = ::readdir(d)) {
      if (e->d_name[0] != '.') ++n;
    }
    ::closedir(d);
  }
  return n;
}

// Our live and defunct children, as /proc tells them.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> out;
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  while (auto* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(text.c_str() + close + 2, "%c %ld", &state, &ppid) == 2 && ppid == parent) {
      out.push_back(static_cast<pid_t>(pid));
    }
  }
  ::closedir(d);
  return out;
}

struct Footprint {
  std::size_t fds;
  std::size_t threads;
  std::size_t children;
  static Footprint now() {
    return {entries("/proc/self/fd"), entries("/proc/self/task"), childrenOf(::getpid()).size()};
  }
  bool operator==(const Footprint&) const = default;
};

// Detached reader and waiter threads end a little after their child.
bool settlesTo(const Footprint& expected, std::chrono::milliseconds within = 10s) {
  auto deadline = Clock::now() + within;
  while (Clock::now() < deadline) {
    if (Footprint::now() == expected) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::size_t writtenBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::size_t value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

class FacilitySoak : public ::testing::Test {
 protected:
  void SetUp() override {
    // A sanitizer runtime may add a thread of its own at the first thread
    // start; let it do so before counting.
    std::thread([] {}).join();
    // The joined thread can still be listed for a moment after the join.
    before_ = Footprint::now();
    for (auto deadline = Clock::now() + 1s; Clock::now() < deadline;) {
      std::this_thread::sleep_for(20ms);
      const Footprint again = Footprint::now();
      if (again == before_) break;
      before_ = again;
    }
  }
  void TearDown() override {
    webshell::setThreadSpawner({});
    EXPECT_TRUE(settlesTo(before_)) << "fds " << before_.fds << " -> " << Footprint::now().fds << ", threads "
                                    << before_.threads << " -> " << Footprint::now().threads << ", children "
                                    << before_.children << " -> " << Footprint::now().children;
  }
  Footprint before_{};
};

TEST_F(FacilitySoak, AFloodingChildKeepsFlowingWhileHundredsOfOthersStartAndExitAtOnce) {
  // One flooder nobody listens to, one whose every line is received.
  auto deaf = wp::Command(selfPath).arg("--flood").start();
  auto heard = wp::Command(selfPath).arg("--flood").start();
  ASSERT_TRUE(deaf.ok() && heard.ok());
  const pid_t deafPid = deaf->child.pid();
  {
    // Its events go unread from here on.
    auto dropped = std::move(deaf->events);
  }

  std::atomic<std::size_t> heardBytes{0};
  std::atomic<bool> heardEnded{false};
  std::thread listener([&, events = std::move(heard->events)]() mutable {
    while (auto e = events.recv()) {
      if (auto* out = std::get_if<wp::StdoutLine>(&*e)) heardBytes += out->text.size();
      if (auto* err = std::get_if<wp::StderrLine>(&*e)) heardBytes += err->text.size();
      if (std::holds_alternative<wp::Terminated>(*e)) heardEnded = true;
    }
  });

  // Quick children from several threads at once, each one awaited.
  constexpr int kThreads = 4;
  constexpr int kEach = 100;
  std::atomic<int> cleanExits{0};
  std::vector<std::thread> starters;
  for (int t = 0; t < kThreads; ++t) {
    starters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Half exit without a word, half say one line first.
        auto cmd = (i % 2) ? wp::Command("true") : wp::Command("sh").args({"-c", "echo " + std::to_string(t)});
        auto s = cmd.start();
        ASSERT_TRUE(s.ok()) << s.error().message;
        std::optional<wp::Terminated> end;
        while (auto e = s->events.recv()) {
          if (auto* term = std::get_if<wp::Terminated>(&*e)) end = *term;
        }
        if (end && end->code == 0) ++cleanExits;
      }
    });
  }
  const std::size_t deafAtStart = writtenBy(deafPid);
  for (auto& s : starters) s.join();
  EXPECT_EQ(cleanExits, kThreads * kEach);

  // Both flooders were drained the whole time: neither is stuck on a full pipe.
  const std::size_t deafMid = writtenBy(deafPid);
  const std::size_t heardMid = heardBytes;
  std::this_thread::sleep_for(200ms);
  EXPECT_GT(writtenBy(deafPid), deafMid);
  EXPECT_GT(deafMid, deafAtStart);
  EXPECT_GT(heardBytes.load(), heardMid);

  ASSERT_TRUE(deaf->child.kill().ok());
  ASSERT_TRUE(heard->child.kill().ok());
  listener.join();
  EXPECT_TRUE(heardEnded);
  // The reaper, not us, collected the flooder nobody listened to.
  auto deadline = Clock::now() + 5s;
  while (!deaf->child.ended() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(deaf->child.ended());
}

TEST_F(FacilitySoak, RefusedThreadsAtEveryPointOfAStartLeaveNothingBehindAndLaterStartsWork) {
  // Each start asks for its threads in turn; refuse the k-th thread of the
  // whole run, for each k across many starts, between normal starts.
  constexpr int kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    const int refuse = 1 + round % 3;
    auto calls = std::make_shared<std::atomic<int>>(0);
    webshell::setThreadSpawner([calls, refuse](std::function<void()> work) -> webshell::Result<void> {
      if (++*calls == refuse) return webshell::Error{"Resource temporarily unavailable"};
      std::thread(std::move(work)).detach();
      return webshell::success();
    });
    auto refused = wp::Command("sh").args({"-c", "echo should-not-run"}).start();
    ASSERT_FALSE(refused.ok()) << "round " << round;
    EXPECT_TRUE(wp::isThreadSpawnFailure(refused.error())) << refused.error().message;

    webshell::setThreadSpawner({});
    auto fine = wp::Command("sh").args({"-c", "echo ok"}).start();
    ASSERT_TRUE(fine.ok()) << fine.error().message;
    std::string said;
    while (auto e = fine->events.recv()) {
      if (auto* out = std::get_if<wp::StdoutLine>(&*e)) said += out->text;
    }
    EXPECT_EQ(said, "ok") << "round " << round;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--flood") == 0) flood();
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) selfPath.assign(buf, static_cast<std::size_t>(n));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
