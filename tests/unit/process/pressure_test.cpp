// The facility under pressure from its children: output nobody collects,
// grandchildren that keep the pipes open, and pages that start children
// without end. Memory is read as this process's peak resident size, which a
// test only ever sees grow.

#include <signal.h>

#include <string>
#include <vector>

#include "shell_fixture.hpp"
#include "support/peak_memory.hpp"

namespace process_test {
namespace {

using nlohmann::json;
using webshell::Result;
using webshell::ScopeRule;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kFlatWithin = 64 * kMiB;

using webshell::testing::kQuarantined;
using webshell::testing::peakResidentBytes;

// While nobody receives, the child's output stays within the bound and the
// child waits on its full pipe.
void expectHeldBack(const webshell::process::Started& started) {
  const std::size_t before = peakResidentBytes();
  std::this_thread::sleep_for(1500ms);
  if (!kQuarantined) {
    EXPECT_LT(peakResidentBytes() - before, kFlatWithin);
  }
  EXPECT_FALSE(started.child.ended());
}

TEST(CommandUnderPressure, AReceiverThatIsNotReadHoldsTheChildBackInsteadOfQueueingItsOutput) {
  // 256 MiB in 1 KiB lines; while nobody receives, the child must wait.
  auto started = sh("line=$(printf '%01023d' 0); yes \"$line\" | head -c 268435456; echo done >&2").start();
  ASSERT_TRUE(started.ok()) << started.error().message;
  expectHeldBack(*started);

  std::size_t bytes = 0;
  auto got = collect(started->events, 60s);
  for (const auto& line : got.out) bytes += line.size() + 1;
  EXPECT_EQ(bytes, std::size_t{256} * kMiB);
  EXPECT_EQ(got.err, std::vector<std::string>{"done"});
  ASSERT_TRUE(got.end.has_value());
  EXPECT_EQ(got.end->code, 0);
}

TEST(CommandUnderPressure, ReadsOfALineEachCountWhatTheyHoldAgainstTheBound) {
  // Short lines written one at a time come in reads of a line or two each.
  constexpr int kLines = 300'000;
  auto started =
      sh("i=0; while [ $i -lt " + std::to_string(kLines) + " ]; do echo $i; i=$((i+1)); done; echo done >&2").start();
  ASSERT_TRUE(started.ok()) << started.error().message;
  expectHeldBack(*started);

  auto got = collect(started->events, 60s);
  ASSERT_EQ(got.out.size(), std::size_t{kLines});
  for (int i = 0; i < kLines; ++i) ASSERT_EQ(got.out[i], std::to_string(i)) << "line " << i;
  EXPECT_EQ(got.err, std::vector<std::string>{"done"});
}

// ---- Children of web content -------------------------------------------------

class WebChildren : public ShellFixture {
 protected:
  // The next test finds none of these children, not even unreaped.
  void TearDown() override {
    const auto pids = shell.trackedPids();
    shell.stopTracked();
    for (pid_t pid : pids) EXPECT_TRUE(reaped(pid)) << pid;
  }

  // Runs a script granted for this call from the web view `from`.
  std::optional<Result<json>> call(const std::string& operation, const json& script, const std::string& from = "main",
                                   std::chrono::milliseconds wait = 20s) {
    const std::vector<ScopeRule> scopes = {ScopeRule{.allow = {entry("script", script.get<std::string>())}}};
    return serve(operation, {{"name", "script"}, {"args", {"-c", script}}}, scopes, from, wait);
  }

  json fetch(std::uint64_t id, bool wait = false) {
    auto batch = fetchBatch(id, wait);
    if (!batch) return json{{"error", "no answer"}};
    return batch->ok() ? **batch : json{{"error", batch->error().message}};
  }
};

TEST_F(WebChildren, SpawnOutputNobodyCollectsIsCountedAsDroppedAndNotQueued) {
  // Short lines, which a reader splits far faster than anything can pass
  // them on.
  // The sanitizers pass each line on tens of times slower, and under
  // AddressSanitizer memory is not judged anyway: there the count is what is
  // checked, on fewer.
#if defined(__SANITIZE_THREAD__)
  constexpr std::size_t kLines = 200'000;
#else
  constexpr std::size_t kLines = kQuarantined ? 200'000 : 5'000'000;
#endif
  const std::size_t before = peakResidentBytes();
  auto spawned = call("spawn", "yes | head -n " + std::to_string(kLines));
  ASSERT_TRUE(spawned && spawned->ok());
  const auto pid = (**spawned)["pid"].get<pid_t>();
  const auto id = (**spawned)["channel"].get<std::uint64_t>();
  // The page collects nothing until the child is done.
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; }, 120s));
  if (!kQuarantined) {
    EXPECT_LT(peakResidentBytes() - before, kFlatWithin);
  }

  std::size_t lines = 0, dropped = 0;
  json last;
  for (bool closed = false; !closed;) {
    json batch = fetch(id, true);
    ASSERT_FALSE(batch.contains("error")) << batch.dump();
    dropped += batch["dropped"].get<std::size_t>();
    for (const auto& item : batch["items"]) {
      lines += item.contains("stdout") ? 1 : 0;
      last = item;
    }
    closed = batch["closed"].get<bool>();
  }
  // The channel was full but for what the readers still had when the page
  // began to collect; every other line is counted, none lost.
  EXPECT_GT(dropped, kLines / 2);
  EXPECT_EQ(lines + dropped, kLines);
  EXPECT_EQ(last, (json{{"terminated", {{"code", 0}, {"signal", nullptr}}}}));
}

TEST_F(WebChildren, AGrandchildHoldingThePipesHoldsBackNeitherTheAnswerNorTheChannelsEnd) {
  // Each script leaves a grandchild with the pipes, writing without pause
  // (ignoring SIGPIPE, so that it sees its writes fail) or asleep. In the
  // child's process group it ends with the child; in a session of its own
  // (as a daemon puts itself) it lives on and only loses the pipes.
  const std::string writes = "trap \"\" PIPE; line=$(printf %01000d 0); while echo \"$line\"; do :; done";
  const std::string writesSlowly = "trap \"\" PIPE; while echo x; do sleep 0.05; done";
  struct Case {
    const char* what;
    const char* operation;
    std::string grandchild;  // what it runs
    bool ownSession;
    std::string error;  // empty: the answer or the end says "code" or "signal"
  };
  const std::vector<Case> cases = {
      {"execute past the output bound", "execute", writes, false,
       "the program's standard output went past 16 MiB; it was killed"},
      {"execute of a child that exits", "execute", "exec sleep 300", false, ""},
      {"spawn of a child that is killed", "spawn", writes, false, ""},
      {"execute of a child that exits, the grandchild in a session of its own", "execute", writesSlowly, true, ""},
      {"spawn of a child that is killed, the grandchild in a session of its own", "spawn", writes, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    LifeLine life;
    const std::string pidFile = (tmp / "pid").string();
    const std::string mark = (tmp / "gone").string();
    // The grandchild says its pid, then runs; a writer that sees its writes
    // fail leaves a mark.
    const std::string grandchild = "echo $$ > " + pidFile + "; " + c.grandchild + "; echo gone > " + mark;
    std::string script;
    if (c.ownSession) {
      script = "'" + probePath() + "' session /bin/sh -c '" + life.hold(grandchild) + "' & ";
    } else {
      script = life.hold(grandchild) + " & ";
    }
    script += life.awaitHolder() + "; ";
    script += std::string(c.operation) == "spawn" || !c.error.empty() ? "wait" : "exit 3";
    const auto asked = Clock::now();
    auto answered = call(c.operation, script, "main", 20s);
    ASSERT_TRUE(answered.has_value()) << "no answer";
    ASSERT_TRUE(life.held()) << (answered->ok() ? (**answered).dump() : answered->error().message);
    if (std::string(c.operation) == "execute") {
      if (!c.error.empty()) {
        ASSERT_FALSE(answered->ok());
        EXPECT_EQ(answered->error().message, c.error);
      } else {
        ASSERT_TRUE(answered->ok()) << answered->error().message;
        EXPECT_EQ((**answered)["code"], 3);
        EXPECT_LT(Clock::now() - asked, 10s);
      }
    } else {
      ASSERT_TRUE(answered->ok()) << answered->error().message;
      std::this_thread::sleep_for(200ms);
      ASSERT_TRUE(shell.kill((**answered)["pid"].get<pid_t>(), "main").ok());
      json last;
      for (bool closed = false; !closed;) {
        json batch = fetch((**answered)["channel"].get<std::uint64_t>(), true);
        ASSERT_FALSE(batch.contains("error")) << batch.dump();
        if (!batch["items"].empty()) last = batch["items"].back();
        closed = batch["closed"].get<bool>();
      }
      EXPECT_EQ(last["terminated"]["signal"], SIGKILL);
    }
    if (c.ownSession) {
      EXPECT_TRUE(eventually([&] { return fs::exists(mark); }, 10s)) << "the grandchild writes on";
      ::kill(std::stoi(readFile(pidFile)), SIGKILL);
    } else {
      EXPECT_TRUE(life.cut()) << "the grandchild outlived its parent";
    }
  }
}

TEST_F(WebChildren, ChildrenFromExecuteAreStoppedAtExitLikeThoseFromSpawn) {
  EXPECT_FALSE(call("execute", "exec sleep 30", "main", 200ms).has_value());
  ASSERT_TRUE(call("spawn", "exec sleep 30")->ok());
  EXPECT_EQ(shell.trackedPids().size(), 2u);
  shell.stopTracked();
  ASSERT_EQ(pending.size(), 1u);
  ASSERT_EQ(pending[0].wait_for(20s), std::future_status::ready);
  auto answer = pending[0].get();
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ((*answer)["signal"], SIGKILL);
}

TEST_F(WebChildren, AWebViewRunsAtMostTheBoundOfChildrenAtOnce) {
  std::vector<pid_t> running;
  for (std::size_t i = 0; i < webshell::kMaxWebChildren; ++i) {
    auto spawned = call("spawn", "exec sleep 30");
    ASSERT_TRUE(spawned && spawned->ok()) << i;
    running.push_back((**spawned)["pid"].get<pid_t>());
  }
  const std::string refusal = "too many running children for web view main (at most 64)";
  for (const char* operation : {"spawn", "execute"}) {
    auto refused = call(operation, "exec sleep 30");
    ASSERT_TRUE(refused && !refused->ok()) << operation;
    EXPECT_EQ(refused->error().message, refusal);
  }
  EXPECT_EQ(channels->openCount("main"), webshell::kMaxWebChildren);
  // Another web view has places of its own, and a place comes free once its
  // child has ended.
  EXPECT_TRUE(call("spawn", "exec sleep 30", "other")->ok());
  ASSERT_TRUE(shell.kill(running.back(), "main").ok());
  auto again = call("execute", "echo again");
  ASSERT_TRUE(again && again->ok()) << (again ? again->error().message : "no answer");
  EXPECT_EQ((**again)["stdout"], "again\n");
}

}  // namespace
}  // namespace process_test
