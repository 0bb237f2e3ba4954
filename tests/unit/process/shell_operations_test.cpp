#include <signal.h>

#include <future>
#include <string>
#include <vector>

#include "shell_fixture.hpp"

namespace process_test {
namespace {

using nlohmann::json;
using webshell::Result;
using webshell::ScopeRule;

// ---- The decision ------------------------------------------------------------

TEST(ShellScope, OnlyAnAllowEntryThatNoDenyEntryMatchesSaysWhatRuns) {
  const json echo = {{"name", "echo"}, {"cmd", "/bin/echo"}, {"args", {"hello"}}};
  const json anyLs = {{"name", "ls"}, {"cmd", "ls"}, {"args", true}, {"cwd", "/tmp"}};
  const json bare = {{"name", "date"}, {"cmd", "date"}};
  const std::vector<ScopeRule> granted = {{.allow = {echo, bare}, .deny = {}}, {.allow = {anyLs}, .deny = {}}};
  const std::string refused = "program not allowed on the configured shell scope: ";
  using Line = webshell::ShellCommandLine;
  struct Case {
    const char* what;
    std::vector<ScopeRule> scopes;
    std::string name;
    std::vector<std::string> args;
    std::optional<Line> runs;  // nullopt: refused with `error`
    std::string error = {};
  };
  const std::vector<Case> cases = {
      {"exact arguments", granted, "echo", {"hello"}, Line{"/bin/echo", {"hello"}, {}}},
      {"other arguments", granted, "echo", {"bye"}, {}, refused + "echo"},
      {"no arguments for a fixed list", granted, "echo", {}, {}, refused + "echo"},
      {"any arguments, the entry's directory", granted, "ls", {"-l", "x"}, Line{"ls", {"-l", "x"}, "/tmp"}},
      {"no \"args\": none at all", granted, "date", {}, Line{"date", {}, {}}},
      {"no \"args\": none at all, refused with some", granted, "date", {"-u"}, {}, refused + "date"},
      {"a program's own name is no entry", granted, "/bin/echo", {"hello"}, {}, refused + "/bin/echo"},
      {"no scope at all", {}, "echo", {"hello"}, {}, refused + "echo"},
      {"deny by name beats allow in another scope",
       {granted[0], ScopeRule{.allow = {}, .deny = {{{"name", "echo"}}}}},
       "echo",
       {"hello"},
       {},
       refused + "echo"},
      {"deny with arguments refuses only those",
       {granted[1], ScopeRule{.allow = {}, .deny = {{{"name", "ls"}, {"args", {"/root"}}}}}},
       "ls",
       {"/tmp"},
       Line{"ls", {"/tmp"}, "/tmp"}},
      {"deny with arguments, matched",
       {granted[1], ScopeRule{.allow = {}, .deny = {{{"name", "ls"}, {"args", {"/root"}}}}}},
       "ls",
       {"/root"},
       {},
       refused + "ls"},
      {"an allow entry without cmd",
       {ScopeRule{.allow = {{{"name", "x"}}}, .deny = {}}},
       "x",
       {},
       {},
       "invalid shell scope entry: allowing x needs \"cmd\""},
      {"a malformed entry refuses every request",
       {granted[0], ScopeRule{.allow = {{{"name", "y"}, {"cmd", "y"}, {"arg", true}}}, .deny = {}}},
       "echo",
       {"hello"},
       {},
       "invalid shell scope entry: unknown key \"arg\""},
      {"args that are neither a list nor true",
       {ScopeRule{.allow = {{{"name", "x"}, {"cmd", "x"}, {"args", false}}}, .deny = {}}},
       "x",
       {},
       {},
       "invalid shell scope entry: \"args\" of x must be a list of texts or true"},
      {"an entry that is not an object",
       {ScopeRule{.allow = {}, .deny = {json("echo")}}},
       "echo",
       {},
       {},
       "invalid shell scope entry: not an object"},
  };
  for (const auto& c : cases) {
    auto line = webshell::resolveShellCommand(c.scopes, c.name, c.args);
    if (c.runs) {
      ASSERT_TRUE(line.ok()) << c.what << ": " << line.error().message;
      EXPECT_EQ(*line, *c.runs) << c.what;
    } else {
      ASSERT_FALSE(line.ok()) << c.what;
      EXPECT_EQ(line.error().message, c.error) << c.what;
    }
  }
}

// ---- The operations ----------------------------------------------------------

// The scope of these tests: entries for /bin/sh scripts.
const std::vector<ScopeRule> kScopes = {
    ScopeRule{.allow =
                  {
                      entry("echo", "cat; echo out; echo err >&2; exit 4"),
                      entry("sleeper", "exec sleep 30"),
                      entry("lines", "for i in 1 2 3; do echo out$i; echo err$i >&2; done; exit 3"),
                      entry("late-reader", "sleep 1; exec cat"),
                      entry("flood", "exec yes aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"),
                      json{{"name", "where"}, {"cmd", "/bin/pwd"}, {"cwd", "/"}},
                  },
              .deny = {}}};

class ShellOperations : public ShellFixture {
 protected:
  ShellOperations()
      : ShellFixture(webshell::parseShellSettings({{"open", true}}).value(),
                     [this](const std::string& address) -> Result<void> {
                       launched.push_back(address);
                       return webshell::success();
                     }) {}

  std::optional<Result<json>> call(const std::string& operation, json arguments, std::chrono::milliseconds wait = 20s,
                                   const std::string& from = "main") {
    return serve(operation, std::move(arguments), kScopes, from, wait);
  }
  Result<json> answer(const std::string& operation, json arguments, const std::string& from = "main") {
    auto r = call(operation, std::move(arguments), 20s, from);
    return r ? *r : Result<json>(webshell::Error{"no reply"});
  }

  // Everything a channel carries until it closes, as the page collects it.
  std::vector<json> drain(std::uint64_t id) {
    std::vector<json> items;
    for (bool closed = false; !closed;) {
      auto batch = fetchBatch(id, true);
      if (!batch) {
        ADD_FAILURE() << "the channel never closed";
        return items;
      }
      if (!batch->ok()) {
        ADD_FAILURE() << batch->error().message;
        return items;
      }
      for (auto& item : (**batch)["items"]) items.push_back(item);
      closed = (**batch)["closed"].get<bool>();
    }
    return items;
  }

  std::vector<std::string> launched;
};

TEST_F(ShellOperations, MalformedOrRefusedRequestsAreAnsweredWithAnErrorAndRunNothing) {
  struct Case {
    const char* operation;
    json arguments;
  };
  const std::vector<Case> cases = {
      {"open", json::object()},
      {"open", {{"path", 5}}},
      {"open", {{"path", "file:///etc/passwd"}}},
      {"open", {{"path", "https://ab"}, {"with", "firefox"}}},
      {"execute", {{"program", "/bin/sh"}, {"args", {"-c", "touch pwned"}}}},  // a program is no entry
      {"execute", {{"name", "/bin/sh"}, {"args", {"-c", "touch pwned"}}}},
      {"execute", {{"name", "echo"}, {"args", "-c cat"}}},
      {"execute", {{"name", "echo"}}},                    // the entry's arguments are fixed
      {"execute", {{"name", "where"}, {"cwd", "/tmp"}}},  // so is its directory
      {"spawn", {{"name", "sleeper"}, {"args", {"-c", "exec sleep 31"}}}},
      {"spawn", json::array()},
      {"stdin_write", {{"pid", 1}, {"buffer", "x"}}},  // not a child of web content
      {"stdin_write", {{"pid", "1"}, {"buffer", "x"}}},
      {"kill", {{"pid", 1}}},
      {"kill", {{"pid", -1}}},
      {"kill", {{"pid", 1e10}}},
      {"frobnicate", json::object()},
  };
  for (const auto& c : cases) {
    auto result = answer(c.operation, c.arguments);
    EXPECT_FALSE(result.ok()) << c.operation << ' ' << c.arguments.dump();
  }
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(shell.trackedPids().empty());
  EXPECT_EQ(channels->openCount("main"), 0u);
  EXPECT_TRUE(noChildren());
}

TEST_F(ShellOperations, OpenPassesAnAllowedAddressToTheLauncherAsIs) {
  auto result = answer("open", {{"path", "mailto:someone@example.com"}});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(launched, std::vector<std::string>{"mailto:someone@example.com"});
}

TEST_F(ShellOperations, ExecuteRunsTheEntrysCommandLineToItsEndWithInputClosed) {
  auto result = answer("execute", {{"name", "echo"}, {"args", {"-c", "cat; echo out; echo err >&2; exit 4"}}});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(*result, (json{{"code", 4}, {"signal", nullptr}, {"stdout", "out\n"}, {"stderr", "err\n"}}));
  auto where = answer("execute", {{"name", "where"}});
  ASSERT_TRUE(where.ok()) << where.error().message;
  EXPECT_EQ((*where)["stdout"], "/\n");
}

TEST_F(ShellOperations, ExecuteKillsAChildWhoseOutputGoesPastTheBound) {
  auto result = answer("execute", {{"name", "flood"}, {"args", kScopes[0].allow[4]["args"]}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "the program's standard output went past 16 MiB; it was killed");
  EXPECT_TRUE(noChildren());
}

TEST_F(ShellOperations, SpawnDeliversTheChildsLinesInOrderThenItsEndOnTheCallersChannel) {
  auto spawned = answer("spawn", {{"name", "lines"}, {"args", kScopes[0].allow[2]["args"]}});
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;
  auto id = (*spawned)["channel"].get<std::uint64_t>();
  EXPECT_GT((*spawned)["pid"].get<int>(), 0);

  // Another web view cannot collect it.
  std::optional<Result<json>> foreign;
  channels->fetch(id, "other", false, [&](Result<json> r) { foreign = std::move(r); });
  ASSERT_TRUE(foreign && !foreign->ok());
  EXPECT_EQ(foreign->error().message, "Channel " + std::to_string(id) + " not found");

  auto items = drain(id);
  std::vector<json> out, err;
  for (const auto& item : items) {
    if (item.contains("stdout")) out.push_back(item["stdout"]);
    if (item.contains("stderr")) err.push_back(item["stderr"]);
  }
  EXPECT_EQ(out, (std::vector<json>{"out1", "out2", "out3"}));
  EXPECT_EQ(err, (std::vector<json>{"err1", "err2", "err3"}));
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back(), (json{{"terminated", {{"code", 3}, {"signal", nullptr}}}}));
  EXPECT_EQ(channels->openCount("main"), 0u);  // gone once its end was collected
}

TEST_F(ShellOperations, StdinWriteAnswersOnlyOnceWrittenInOrderAndNeverHoldsTheCaller) {
  auto spawned = answer("spawn", {{"name", "late-reader"}, {"args", kScopes[0].allow[3]["args"]}});
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;
  auto pid = (*spawned)["pid"].get<pid_t>();
  auto id = (*spawned)["channel"].get<std::uint64_t>();

  // Far more than a pipe holds, to a child that reads only after a second:
  // the call returns and the answer comes later.
  std::string block;
  for (int i = 0; i < 400; ++i) block += std::string(999, 'a') + "\n";
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(call("stdin_write", {{"pid", pid}, {"buffer", block}}, 0ms).has_value());
  EXPECT_FALSE(call("stdin_write", {{"pid", pid}, {"buffer", "second\n"}}, 0ms).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  for (auto& f : pending) {
    ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(f.get().ok());
  }

  // Everything arrives, in order; then the child is stopped.
  std::vector<json> lines;
  while (lines.empty() || lines.back() != "second") {
    auto batch = fetchBatch(id, true);
    ASSERT_TRUE(batch) << "no batch within the wait";
    ASSERT_TRUE(batch->ok());
    for (auto& item : (**batch)["items"]) lines.push_back(item["stdout"]);
  }
  ASSERT_EQ(lines.size(), 401u);
  EXPECT_EQ(lines.front(), std::string(999, 'a'));
  EXPECT_TRUE(answer("kill", {{"pid", pid}}).ok());
  auto rest = drain(id);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back()["terminated"]["signal"], SIGKILL);
  EXPECT_FALSE(answer("stdin_write", {{"pid", pid}, {"buffer", "x"}}).ok());
}

TEST_F(ShellOperations, SpawnedChildrenAreTrackedAndStoppedAtExitButTheProgramsOwnAreNot) {
  const json sleeper = {{"name", "sleeper"}, {"args", kScopes[0].allow[1]["args"]}};
  auto spawned = answer("spawn", sleeper);
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;
  auto webPid = (*spawned)["pid"].get<pid_t>();
  auto killedByOperation = answer("spawn", sleeper);
  ASSERT_TRUE(killedByOperation.ok());
  auto otherPid = (*killedByOperation)["pid"].get<pid_t>();
  EXPECT_EQ(shell.trackedPids().size(), 2u);

  auto own = shell.command("/bin/sh").args({"-c", "exec sleep 30"}).start();
  ASSERT_TRUE(own.ok()) << own.error().message;

  // Another web view sees neither child: its requests are answered as for
  // a pid that never ran, and both children run on.
  const std::string unknown = "no child with pid " + std::to_string(webPid);
  EXPECT_EQ(answer("stdin_write", {{"pid", webPid}, {"buffer", "x\n"}}, "other").error().message, unknown);
  EXPECT_EQ(answer("kill", {{"pid", webPid}}, "other").error().message, unknown);
  EXPECT_EQ(shell.trackedPids().size(), 2u);

  EXPECT_TRUE(answer("stdin_write", {{"pid", webPid}, {"buffer", "ignored\n"}}).ok());
  EXPECT_TRUE(answer("kill", {{"pid", otherPid}}).ok());
  EXPECT_TRUE(reaped(otherPid));
  EXPECT_EQ(shell.trackedPids(), std::vector<pid_t>{webPid});

  shell.stopTracked();
  EXPECT_TRUE(reaped(webPid));
  EXPECT_TRUE(shell.trackedPids().empty());
  EXPECT_NE(processState(own->child.pid()), ProcessState::Gone) << "the program's own child was stopped";
  ASSERT_TRUE(own->child.kill().ok());
}

}  // namespace
}  // namespace process_test
