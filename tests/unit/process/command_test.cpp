#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <sstream>

#include "process_fixture.hpp"
#include "webshell/threads.hpp"

namespace process_test {
namespace {

// Prepends a directory to PATH for the length of a test.
class PathPrefix {
 public:
  explicit PathPrefix(const fs::path& dir) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", (dir.string() + ":" + old_).c_str(), 1);
  }
  PathPrefix(const PathPrefix&) = delete;
  PathPrefix& operator=(const PathPrefix&) = delete;
  ~PathPrefix() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

std::vector<std::string> splitNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

TEST(Command, FindsTheProgramOnPathAndPassesArgumentsAndDirectoryExactly) {
  TempDir tmp;
  fs::create_directory(tmp / "bin");
  fs::create_directory(tmp / "work dir");
  const std::string record = (tmp / "record").string();
  writeScript(tmp / "bin" / "recorder", "pwd -P > '" + record +
                                            ".cwd'\n"
                                            "printf '%s\\0' \"$@\" > '" +
                                            record + ".args'");
  PathPrefix path(tmp / "bin");

  const std::vector<std::string> args = {"plain", "two words", "",     " lead", "quo\"te",     "'single'",
                                         "$HOME", "*",         "a\\b", "-n",    "line\nbreak", "ünï"};
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);

  struct Case {
    const char* name;
    wp::Command command;
  };
  wp::Command oneAtATime("recorder");
  for (const auto& a : args) oneAtATime.arg(a);
  wp::Command mixed("recorder");
  mixed.arg(args[0]).args({args.begin() + 1, args.begin() + 5}).arg(args[5]).args({args.begin() + 6, args.end()});
  std::vector<Case> cases = {
      {"one at a time", std::move(oneAtATime)},
      {"as one list", wp::Command("recorder").args(args)},
      {"mixed", std::move(mixed)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(tmp / "record.args");
    auto started = c.command.currentDir((tmp / "work dir").string()).start();
    ASSERT_TRUE(started.ok()) << started.error().message;
    auto got = collect(started->events);
    ASSERT_TRUE(got.end.has_value());
    EXPECT_EQ(got.end->code, 0);
    EXPECT_EQ(splitNul(readFile(tmp / "record.args")), args);
    EXPECT_EQ(readFile(tmp / "record.cwd"), fs::canonical(tmp / "work dir").string() + "\n");
  }

  // Without a directory the child starts where we are; ours never moved.
  auto started = wp::Command("recorder").start();
  ASSERT_TRUE(started.ok()) << started.error().message;
  collect(started->events);
  char after[4096];
  ASSERT_NE(::getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  EXPECT_EQ(readFile(tmp / "record.cwd"), fs::canonical(before).string() + "\n");
}

TEST(Command, RelativeDirectoryIsTakenFromOurWorkingDirectoryAtStart) {
  TempDir tmp;
  fs::create_directories(tmp / "app");
  fs::create_directories(tmp / "pelmo");
  auto old = fs::current_path();
  fs::current_path(tmp / "app");
  auto started = sh("pwd -P").currentDir("../pelmo").start();
  fs::current_path(old);
  ASSERT_TRUE(started.ok()) << started.error().message;
  auto got = collect(started->events);
  EXPECT_EQ(got.out, std::vector<std::string>{fs::canonical(tmp / "pelmo").string()});
}

std::set<std::string> environmentSet(const std::string& nulSeparated) {
  auto parts = splitNul(nulSeparated);
  return {parts.begin(), parts.end()};
}

TEST(Command, ChildGetsTheEnvironmentOfOurLaunchWhateverWeSetSince) {
  const std::set<std::string> launch(kEnvironmentAtStart.begin(), kEnvironmentAtStart.end());
  auto some = std::find_if(launch.begin(), launch.end(), [](const std::string& e) { return !e.starts_with("PATH="); });
  ASSERT_NE(some, launch.end());
  const std::string someName = some->substr(0, some->find('='));
  const std::string someValue = std::getenv(someName.c_str());
  ::setenv("WEBSHELL_PROBE", "a value = with spaces", 1);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  ::unsetenv(someName.c_str());
  auto started = wp::Command(probePath()).arg("environment").start();
  ::unsetenv("WEBSHELL_PROBE");
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  ::setenv(someName.c_str(), someValue.c_str(), 1);
  ASSERT_TRUE(started.ok()) << started.error().message;

  auto got = collect(started->events);
  EXPECT_EQ(environmentSet(joined(got.out)), launch);
}

TEST(Command, StandardInputReachesEndOfFileWhenTheHandleIsDropped) {
  struct Case {
    const char* name;
    std::string written;
    std::vector<std::string> expected;
  };
  for (const auto& c :
       std::vector<Case>{{"nothing written", "", {"eof"}}, {"a line written first", "hello\n", {"hello", "eof"}}}) {
    SCOPED_TRACE(c.name);
    auto started = sh("cat; echo eof").start();
    ASSERT_TRUE(started.ok()) << started.error().message;
    auto events = std::move(started->events);
    {
      auto child = std::move(started->child);
      if (!c.written.empty()) {
        ASSERT_TRUE(child.write(c.written).ok());
      }
    }
    auto got = collect(events);
    EXPECT_FALSE(got.timedOut) << "the child never saw end-of-file";
    EXPECT_EQ(got.out, c.expected);
  }
}

TEST(Command, ChildStartsWithDefaultSigpipeAndNothingBlockedThoughWeIgnoreAndBlock) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old = {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &oldMask), 0);

  // Read by the program itself, not by a shell that might reset them.
  auto status = wp::Command(probePath()).arg("signals").start();
  // `yes` dies of SIGPIPE silently; with SIGPIPE ignored it would complain
  // about a broken pipe on standard error.
  auto pipeline = sh("yes | head -n 1 >/dev/null").start();

  ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  ::sigaction(SIGPIPE, &old, nullptr);
  ASSERT_TRUE(status.ok()) << status.error().message;
  ASSERT_TRUE(pipeline.ok()) << pipeline.error().message;
  auto got = collect(status->events);
  ASSERT_EQ(got.out.size(), 2u) << joined(got.out);
  EXPECT_EQ(got.out[0], "blocked:");
  ASSERT_TRUE(got.out[1].starts_with("ignored:")) << got.out[1];
  std::istringstream ignored(got.out[1].substr(std::strlen("ignored:")));
  for (int sig; ignored >> sig;) EXPECT_NE(sig, SIGPIPE) << got.out[1];
  EXPECT_EQ(collect(pipeline->events).err, std::vector<std::string>{});
}

TEST(Command, StartsWhenOurOwnStandardInputIsClosed) {
  // The next pipe then lands on descriptor 0, where the child's standard
  // input must go as well.
  int saved = ::dup(STDIN_FILENO);
  ::close(STDIN_FILENO);
  auto started = sh("cat; echo eof").start();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ASSERT_TRUE(started.ok()) << started.error().message;
  ASSERT_TRUE(started->child.write("hi\n").ok());
  started->child.closeStdin();
  EXPECT_EQ(collect(started->events).out, (std::vector<std::string>{"hi", "eof"}));
}

TEST(Command, OnlyTheThreeStandardDescriptorsReachTheChild) {
  // Descriptors without close-on-exec, as a toolkit might leave them.
  int leaked = ::open("/dev/null", O_RDONLY);
  int leakedPipe[2];
  ASSERT_GE(leaked, 0);
  ASSERT_EQ(::pipe(leakedPipe), 0);
  auto started = wp::Command(probePath()).arg("descriptors").start();
  ::close(leaked);
  ::close(leakedPipe[0]);
  ::close(leakedPipe[1]);
  ASSERT_TRUE(started.ok()) << started.error().message;
  auto got = collect(started->events);
  EXPECT_EQ(got.out, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(Command, EventsArriveInOrderWithTerminationLast) {
  struct Case {
    std::string script;
    std::vector<std::string> out, err;
    std::optional<int> code, signal;
  };
  const std::vector<Case> cases = {
      {"printf 'a\\nb\\n\\nlast'; echo oops >&2", {"a", "b", "", "last"}, {"oops"}, 0, std::nullopt},
      {"printf 'crlf\\r\\n'; exit 3", {"crlf\r"}, {}, 3, std::nullopt},
      {"kill -TERM $$", {}, {}, std::nullopt, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto started = sh(c.script).start();
    ASSERT_TRUE(started.ok()) << started.error().message;
    auto got = collect(started->events);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    ASSERT_TRUE(got.end.has_value());
    EXPECT_EQ(got.end->code, c.code);
    EXPECT_EQ(got.end->signal, c.signal);
    EXPECT_FALSE(started->events.recvFor(10ms).has_value());
  }
}

TEST(Command, KillEndsTheChildAndNeverSignalsOneThatWasReaped) {
  // exec: a shell would fork sleep, which would keep the pipes open.
  auto started = sh("exec sleep 30").start();
  ASSERT_TRUE(started.ok()) << started.error().message;
  EXPECT_FALSE(started->child.ended());
  ASSERT_TRUE(started->child.kill().ok());
  auto got = collect(started->events);
  ASSERT_TRUE(got.end.has_value());
  EXPECT_EQ(got.end->signal, SIGKILL);
  EXPECT_TRUE(started->child.ended());
  EXPECT_FALSE(started->child.kill().ok());
}

TEST(Command, LongLinesArriveInBoundedPieces) {
  const std::size_t total = 3 * wp::kMaxLineBytes + 5;
  auto started = sh("head -c " + std::to_string(total) + " /dev/zero | tr '\\0' x; echo; echo short").start();
  ASSERT_TRUE(started.ok()) << started.error().message;
  auto got = collect(started->events);
  ASSERT_EQ(got.out.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got.out[i].size(), wp::kMaxLineBytes);
  EXPECT_EQ(got.out[3], "xxxxx");
  EXPECT_EQ(got.out[4], "short");
}

TEST(Command, ALongLineCutAcrossReadsIsStillSplitAtTheLimit) {
  // The pause makes the newline arrive in a read of its own together with the
  // bytes that take the line past the limit.
  const std::size_t first = wp::kMaxLineBytes - 10;
  auto started =
      sh("head -c " + std::to_string(first) + " /dev/zero | tr '\\0' x; sleep 0.2; printf '%020d\\n' 0").start();
  ASSERT_TRUE(started.ok()) << started.error().message;
  auto got = collect(started->events);
  ASSERT_EQ(got.out.size(), 2u);
  EXPECT_EQ(got.out[0].size(), wp::kMaxLineBytes);
  EXPECT_EQ(got.out[1], "0000000000");
}

TEST(Command, LinesCutByTheReadsArriveWholeAndInOrderOnBothStreams) {
  // Lines of every length from 1 to 6 digits, far more than one read holds,
  // on both streams at once; a receiver that is slow at first makes the
  // readers meet the bound.
  constexpr int kCount = 300'000;
  auto started = sh("seq 1 " + std::to_string(kCount) + " & seq 1 " + std::to_string(kCount) + " >&2; wait").start();
  ASSERT_TRUE(started.ok()) << started.error().message;
  std::this_thread::sleep_for(200ms);
  auto got = collect(started->events, 60s);
  ASSERT_TRUE(got.end.has_value());
  for (const auto* lines : {&got.out, &got.err}) {
    ASSERT_EQ(lines->size(), std::size_t{kCount});
    for (int i = 0; i < kCount; ++i) ASSERT_EQ((*lines)[i], std::to_string(i + 1)) << "line " << i;
  }
}

// Both streams at once, a GiB each; the pipes are never left unread.
// The mark is written only if neither writer failed or died of SIGPIPE.
std::string flood(const fs::path& mark) {
  return "head -c 1073741824 /dev/zero & p=$!; head -c 1073741824 /dev/zero >&2 && wait $p && echo done > '" +
         mark.string() + "'";
}

TEST(Command, FloodOnBothStreamsIsDrainedWhenNobodyListens) {
  TempDir tmp;
  pid_t pid;
  {
    auto started = sh(flood(tmp / "done")).start();
    ASSERT_TRUE(started.ok()) << started.error().message;
    pid = started->child.pid();
  }
  EXPECT_TRUE(eventually([&] { return fs::exists(tmp / "done"); }, 60s)) << "the child was blocked";
  EXPECT_TRUE(reaped(pid)) << "the child is " << processState(pid);
}

TEST(Command, FloodOnBothStreamsArrivesWholeWhenSomeoneListens) {
  TempDir tmp;
  auto started = sh(flood(tmp / "done")).start();
  ASSERT_TRUE(started.ok()) << started.error().message;
  std::size_t out = 0, err = 0;
  std::optional<wp::Terminated> end;
  while (auto event = started->events.recvFor(60s)) {
    if (auto* l = std::get_if<wp::StdoutLine>(&*event)) out += l->text.size();
    if (auto* l = std::get_if<wp::StderrLine>(&*event)) err += l->text.size();
    if (auto* t = std::get_if<wp::Terminated>(&*event)) end = *t;
  }
  EXPECT_EQ(out, 1ull << 30);
  EXPECT_EQ(err, 1ull << 30);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_TRUE(fs::exists(tmp / "done"));
}

TEST(Command, StartFailuresAreErrorValuesAndLeaveNoZombie) {
  TempDir tmp;
  writeFile(tmp / "not-executable", "#!/bin/sh\necho ran\n");
  writeFile(tmp / "a file", "");
  struct Case {
    const char* name;
    wp::Command command;
    const char* mentions;
  };
  std::vector<Case> cases;
  cases.push_back({"missing program", wp::Command("webshell-no-such-program"), "webshell-no-such-program"});
  cases.push_back({"missing program path", wp::Command((tmp / "absent").string()), "absent"});
  cases.push_back({"not executable", wp::Command((tmp / "not-executable").string()), "not-executable"});
  cases.push_back({"a directory", wp::Command(tmp.path().string()), "failed to start"});
  cases.push_back({"missing directory", sh("echo ran").currentDir((tmp / "absent").string()), "working directory"});
  cases.push_back({"directory is a file", sh("echo ran").currentDir((tmp / "a file").string()), "working directory"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = c.command.start();
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().message.find(c.mentions), std::string::npos) << started.error().message;
    EXPECT_FALSE(wp::isThreadSpawnFailure(started.error()));
    EXPECT_TRUE(noChildren());
  }
}

TEST(Command, DroppingBothHandlesLeavesTheChildRunningAndItIsReaped) {
  TempDir tmp;
  pid_t pid;
  {
    // It writes again after a pause: by then a reader that gave up when the
    // receiver went would have closed the pipe, and the write would kill it.
    auto started = sh("sleep 0.2; echo out; echo err >&2; sleep 0.2; echo out; echo err >&2; read line; "
                      "echo alive > \"" +
                      (tmp / "alive").string() + "\"")
                       .start();
    ASSERT_TRUE(started.ok()) << started.error().message;
    pid = started->child.pid();
  }
  EXPECT_NE(processState(pid), ProcessState::Gone);
  EXPECT_TRUE(eventually([&] { return fs::exists(tmp / "alive"); })) << "the child was stopped";
  EXPECT_TRUE(reaped(pid));
}

class RefusedThreads : public ::testing::Test {
 protected:
  void TearDown() override { webshell::setThreadSpawner({}); }
};

TEST_F(RefusedThreads, ARefusedThreadIsReportedAndNoChildStarts) {
  TempDir tmp;
  // The child needs three threads; refuse each one in turn.
  for (int refused = 1; refused <= 3; ++refused) {
    SCOPED_TRACE(refused);
    auto calls = std::make_shared<std::atomic<int>>(0);
    webshell::setThreadSpawner([calls, refused](std::function<void()> work) -> webshell::Result<void> {
      if (++*calls == refused) return webshell::Error{"Resource temporarily unavailable"};
      std::thread(std::move(work)).detach();
      return webshell::success();
    });
    auto started = sh("echo ran > \"" + (tmp / "ran").string() + "\"").start();
    ASSERT_FALSE(started.ok());
    EXPECT_TRUE(wp::isThreadSpawnFailure(started.error()));
    EXPECT_TRUE(started.error().message.starts_with("failed to spawn thread")) << started.error().message;
    EXPECT_TRUE(noChildren());
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(tmp / "ran"));
}

}  // namespace
}  // namespace process_test
