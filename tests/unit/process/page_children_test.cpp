// Children of web content through the whole application: they go with the
// page that started them, with all they started in turn, and with the
// application however it ends; the program's own children stay.

#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process_fixture.hpp"
#include "support/peak_memory.hpp"
#include "unit/bridge/bridge_fixture.hpp"
#include "webshell/fatal.hpp"
#include "webshell/shell.hpp"
#include "webshell/threads.hpp"

namespace process_test {
namespace {

using nlohmann::json;
using webshell::Answer;

// The sanitizers pass each byte of a message on many times slower: under
// them fewer megabytes wait, in the same shape.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = webshell::testing::kQuarantined;
#endif

// How many threads spawnDetached has running, while it lives.
class CountedThreads {
 public:
  CountedThreads() {
    webshell::setThreadSpawner([running = running_](std::function<void()> work) -> webshell::Result<void> {
      ++*running;
      try {
        std::thread([running, work = std::move(work)] {
          work();
          --*running;
        }).detach();
      } catch (const std::system_error& e) {
        --*running;
        return webshell::Error{e.what()};
      }
      return webshell::success();
    });
  }
  CountedThreads(const CountedThreads&) = delete;
  CountedThreads& operator=(const CountedThreads&) = delete;
  ~CountedThreads() { webshell::setThreadSpawner({}); }
  [[nodiscard]] int running() const { return running_->load(); }

 private:
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

// An application with two windows whose pages may run any /bin/sh script.
class PageChildren : public webshell::BridgeHostTest {
 protected:
  void SetUp() override {
    webshell::PermissionPolicy policy;
    const webshell::GrantEntry grant{
        .origin = webshell::OwnContentCondition{}, .windowPatterns = {"*"}, .webviewPatterns = {}, .scopeId = 1};
    for (const char* operation : {"execute", "spawn", "stdin_write", "kill"}) {
      policy.allowed[std::string("shell:") + operation] = {grant};
    }
    policy.commandScopes[1] =
        webshell::ScopeRule{.allow = {json{{"name", "sh"}, {"cmd", "/bin/sh"}, {"args", true}}}, .deny = {}};
    webshell::Builder builder;
    builder.facility(std::make_unique<webshell::ShellFacility>());
    // What a gone page pins is judged at 300 MB of queued input, beyond the
    // default budget of bytes a web view may hold in unanswered messages.
    builder.bridgeLimits({.unansweredBytes = std::size_t{512} << 20});
    build(std::move(policy), std::move(builder),
          {webshell::WindowSpec{.label = "main"}, webshell::WindowSpec{.label = "second"}});
    // Their first pages.
    commit("main");
    commit("second");
  }
  void TearDown() override {
    if (auto shell = app->handle().state<webshell::ShellState>(); shell.ok()) (*shell)->stopTracked();
  }

  void commit(const std::string& label) { runtime->options.callbacks.onPageCommitted(label); }
  std::shared_ptr<Answer> shell(const std::string& operation, const json& arguments,
                                const std::string& label = "main") {
    return send(request("shell:" + operation, arguments.dump()), "webshell://localhost/", label);
  }
  std::shared_ptr<Answer> run(const std::string& operation, const std::string& script,
                              const std::string& label = "main") {
    return shell(operation, {{"name", "sh"}, {"args", {"-c", script}}}, label);
  }
  // Answers from other threads come through the main thread's queue.
  bool answered(const std::shared_ptr<Answer>& answer, std::chrono::milliseconds timeout = 20s) {
    return eventually(
        [&] {
          runtime->drainPosted();
          return answer->answered;
        },
        timeout);
  }
  // Answers on their way to the main thread are delivered meanwhile: one
  // left queued would hold the application for good.
  bool settlesAt(const CountedThreads& threads, int count) {
    return eventually([&] {
      runtime->drainPosted();
      return threads.running() == count;
    });
  }
  static pid_t pidOf(const std::shared_ptr<Answer>& spawned) {
    return spawned->value ? (*spawned->value)["pid"].get<pid_t>() : -1;
  }
};

TEST_F(PageChildren, ANewDocumentStopsTheOldPagesChildrenAndLetsGoOfAllTheyHeld) {
  CountedThreads threads;
  std::vector<pid_t> pids;
  for (std::size_t i = 0; i < webshell::kMaxWebChildren; ++i) {
    auto spawned = run("spawn", "exec sleep 600");
    ASSERT_TRUE(spawned->value) << i << ": " << spawned->error.value_or("no answer");
    pids.push_back(pidOf(spawned));
  }
  const pid_t otherPage = pidOf(run("spawn", "exec sleep 600", "second"));
  auto own = app->handle().state<webshell::ShellState>().value()->command("/bin/sh").args({"-c", "exec sleep 600"});
  auto programs = own.start();
  ASSERT_TRUE(programs.ok()) << programs.error().message;

  // Twenty children that never read are sent 15 MB each: what a pipe holds
  // is written, the rest waits.
  std::vector<std::shared_ptr<Answer>> writes;
  const std::string megabyte(1'000'000, 'x');
  for (std::size_t i = 0; i < 20; ++i) {
    for (int j = 0; j < (kSanitized ? 2 : 15); ++j) {
      writes.push_back(shell("stdin_write", {{"pid", pids[i]}, {"buffer", megabyte}}));
    }
  }
  auto refused = run("execute", "echo again");
  ASSERT_TRUE(answered(refused));
  EXPECT_EQ(refused->error, "too many running children for web view main (at most 64)");
  runtime->drainPosted();
  for (const auto& write : writes) ASSERT_FALSE(write->answered);

  commit("main");
  // Every write is answered, none written; every child of the old page ends,
  // and with them the threads that read, waited and wrote for them.
  for (const auto& write : writes) {
    ASSERT_TRUE(answered(write));
    EXPECT_TRUE(write->error.has_value());
  }
  for (pid_t pid : pids) EXPECT_TRUE(reaped(pid)) << pid;
  EXPECT_TRUE(settlesAt(threads, 6)) << threads.running()
                                     << " threads run, for the other page's child and the program's";
  // The new page has every place.
  auto again = run("execute", "echo again");
  ASSERT_TRUE(answered(again));
  ASSERT_TRUE(again->value) << again->error.value_or("");
  EXPECT_EQ((*again->value)["stdout"], "again\n");
  // Another web view's page and the program's own child run on.
  EXPECT_EQ(processState(otherPage), ProcessState::Running);
  EXPECT_EQ(processState(programs->child.pid()), ProcessState::Running);
  ASSERT_TRUE(programs->child.kill().ok());
}

TEST_F(PageChildren, AChildHoldsAtMostFourThreadsOfOurs) {
  CountedThreads threads;
  struct Case {
    const char* what;
    const char* operation;
    bool writing;
    int threads;
  };
  const std::vector<Case> cases = {
      {"spawn: two readers and the waiter", "spawn", false, 3},
      {"spawn with input waiting to be written: and the writer", "spawn", true, 4},
      {"execute: and the thread that collects its answer", "execute", false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto started = run(c.operation, "exec sleep 600");
    if (std::string(c.operation) == "spawn") {
      ASSERT_TRUE(started->value) << started->error.value_or("no answer");
      // More than a pipe holds, for a child that never reads.
      if (c.writing) shell("stdin_write", {{"pid", pidOf(started)}, {"buffer", std::string(1'000'000, 'x')}});
    }
    EXPECT_TRUE(settlesAt(threads, c.threads)) << threads.running();
    commit("main");
    EXPECT_TRUE(settlesAt(threads, 0)) << threads.running();
  }
}

TEST_F(PageChildren, AllAPageStartedEndsWithTheChildThatStartedIt) {
  // Each child leaves two grandchildren in its group: one asleep, one that
  // writes without end and ignores SIGPIPE.
  const std::string writes = "trap \"\" PIPE; while :; do echo x || :; done";
  struct Case {
    const char* what;
    std::string label;
    std::function<void(pid_t child)> end;
  };
  const auto killByThePage = [&](pid_t child) { EXPECT_TRUE(answered(shell("kill", {{"pid", child}}))); };
  const std::vector<Case> cases = {
      {"the page kills the child", "main", killByThePage},
      {"another document commits", "main", [&](pid_t) { commit("main"); }},
      {"the window closes", "second", [&](pid_t) { runtime->options.callbacks.onWindowDestroyed("second"); }},
      // Last: the application is done then.
      {"the application exits", "main", [&](pid_t) { app->handle().exit(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LifeLine life;
    auto spawned = run("spawn", life.hold("exec sleep 300") + " & " + life.hold(writes) + " & wait", c.label);
    ASSERT_TRUE(spawned->value) << spawned->error.value_or("no answer");
    ASSERT_TRUE(life.held(2));
    c.end(pidOf(spawned));
    EXPECT_TRUE(reaped(pidOf(spawned)));
    EXPECT_TRUE(life.cut()) << "a grandchild outlived its parent";
  }
}

TEST_F(PageChildren, WhatAChildLeavesRunningEndsWithItSoNoneRunsOutsideTheBound) {
  LifeLine life;
  constexpr int kChildren = 200;
  for (int i = 0; i < kChildren; ++i) {
    const std::string tag = std::to_string(i);
    auto done = run("execute", life.hold("exec sleep 60", tag) + " & " + life.awaitHolder(tag) + "; echo x");
    ASSERT_TRUE(answered(done)) << i;
    ASSERT_TRUE(done->value) << i << ": " << done->error.value_or("");
  }
  ASSERT_TRUE(life.held(kChildren));
  EXPECT_TRUE(life.cut());
}

// ---- Without the exit path --------------------------------------------------

TEST(OwnGroups, ASignalThatEndsTheProcessOrAFatalReportTakesThemAlong) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::function<void()> end;
    ::testing::ExitedWithCode exitedWith{0};
    int signal = 0;  // else killed by this
  };
  const std::vector<Case> cases = {
      {"Ctrl+C", [] { ::raise(SIGINT); }, ::testing::ExitedWithCode(0), SIGINT},
      {"the terminal hangs up", [] { ::raise(SIGHUP); }, ::testing::ExitedWithCode(0), SIGHUP},
      {"SIGTERM", [] { ::raise(SIGTERM); }, ::testing::ExitedWithCode(0), SIGTERM},
      {"a fatal report", [] { webshell::fatal("the end"); }, ::testing::ExitedWithCode(101)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LifeLine life;
    auto child = [&] {
      wp::killOwnGroupsOnEndingSignals();
      webshell::setFatalCleanup(wp::killOwnGroups);
      auto started = sh(life.hold("exec sleep 300") + " & wait").processGroup(wp::ProcessGroup::Own).start();
      if (!started.ok() || !life.held()) std::_Exit(3);
      c.end();
      std::_Exit(4);
    };
    if (c.signal != 0) {
      EXPECT_EXIT(child(), ::testing::KilledBySignal(c.signal), "");
    } else {
      EXPECT_EXIT(child(), c.exitedWith, "the end");
    }
    life.heldElsewhere();
    EXPECT_TRUE(life.cut()) << "the grandchild outlived the process";
  }
}

}  // namespace
}  // namespace process_test
