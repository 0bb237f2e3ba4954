#include <signal.h>

#include <future>
#include <string>
#include <vector>

#include "process/shell_operations.hpp"
#include "process_fixture.hpp"

namespace process_test {
namespace {

using nlohmann::json;
using webshell::Invocation;
using webshell::Result;

// Calls one operation and waits for its one reply. Work posted to the main
// thread runs at once, on the posting thread.
Result<json> call(webshell::ShellState& shell, const std::string& operation, json arguments) {
  std::promise<Result<json>> replied;
  auto future = replied.get_future();
  auto replies = std::make_shared<int>(0);
  webshell::invokeShellOperation(
      shell, [](std::function<void()> work) { work(); },
      Invocation{
          .operation = operation, .arguments = std::move(arguments), .windowLabel = "main", .webviewLabel = "main"},
      [&replied, replies](Result<json> result) {
        if (++*replies == 1) {
          replied.set_value(std::move(result));
        } else {
          ADD_FAILURE() << "replied twice";
        }
      });
  if (future.wait_for(20s) != std::future_status::ready) return webshell::Error{"no reply"};
  return future.get();
}

const webshell::RunScopeEntry kEcho{.program = "/bin/sh", .args = {"-c", "cat; echo out; echo err >&2; exit 4"}};
const webshell::RunScopeEntry kSleeper{.program = "/bin/sh", .args = {"-c", "exec sleep 30"}};

webshell::ShellState scopedShell(std::vector<std::string>* launched = nullptr) {
  return webshell::ShellState({.open = webshell::parseShellSettings({{"open", true}})->open,
                               .runScope = {kEcho, kSleeper},
                               .launcher = [launched](const std::string& address) -> Result<void> {
                                 if (launched) launched->push_back(address);
                                 return webshell::success();
                               }});
}

json commandArguments(const webshell::RunScopeEntry& entry) {
  return {{"program", entry.program}, {"args", entry.args}};
}

TEST(ShellOperations, MalformedOrRefusedRequestsAreAnsweredWithAnErrorAndRunNothing) {
  std::vector<std::string> launched;
  auto shell = scopedShell(&launched);
  struct Case {
    const char* operation;
    json arguments;
  };
  const std::vector<Case> cases = {
      {"open", json::object()},
      {"open", {{"path", 5}}},
      {"open", {{"path", "file:///etc/passwd"}}},
      {"open", {{"path", "https://ab"}, {"with", "firefox"}}},
      {"execute", {{"program", "/bin/sh"}, {"args", {"-c", "touch pwned"}}}},
      {"execute", {{"program", "/bin/sh"}, {"args", "-c cat"}}},
      {"execute", {{"program", kEcho.program}}},  // the scope lists whole command lines
      {"spawn", {{"program", "/bin/sh"}, {"args", {"-c", "exec sleep 31"}}}},
      {"spawn", json::array()},
      {"stdin_write", {{"pid", 1}, {"buffer", "x"}}},  // not a child of web content
      {"stdin_write", {{"pid", "1"}, {"buffer", "x"}}},
      {"kill", {{"pid", 1}}},
      {"kill", {{"pid", -1}}},
      {"kill", {{"pid", 1e10}}},
      {"frobnicate", json::object()},
  };
  for (const auto& c : cases) {
    auto result = call(shell, c.operation, c.arguments);
    EXPECT_FALSE(result.ok()) << c.operation << ' ' << c.arguments.dump();
  }
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(shell.trackedPids().empty());
  EXPECT_TRUE(noChildren());
}

TEST(ShellOperations, OpenPassesAnAllowedAddressToTheLauncherAsIs) {
  std::vector<std::string> launched;
  auto shell = scopedShell(&launched);
  auto result = call(shell, "open", {{"path", "mailto:someone@example.com"}});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(launched, std::vector<std::string>{"mailto:someone@example.com"});
}

TEST(ShellOperations, ExecuteRunsAScopedCommandToItsEndWithInputClosed) {
  auto shell = scopedShell();
  auto result = call(shell, "execute", commandArguments(kEcho));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(*result, (json{{"code", 4}, {"signal", nullptr}, {"stdout", "out\n"}, {"stderr", "err\n"}}));
}

TEST(ShellOperations, SpawnedChildrenAreTrackedAndStoppedAtExitButTheProgramsOwnAreNot) {
  auto shell = scopedShell();
  auto spawned = call(shell, "spawn", commandArguments(kSleeper));
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;
  auto webPid = (*spawned)["pid"].get<pid_t>();
  auto killedByOperation = call(shell, "spawn", commandArguments(kSleeper));
  ASSERT_TRUE(killedByOperation.ok());
  auto otherPid = (*killedByOperation)["pid"].get<pid_t>();
  EXPECT_EQ(shell.trackedPids().size(), 2u);

  auto own = shell.command("/bin/sh").args({"-c", "exec sleep 30"}).start();
  ASSERT_TRUE(own.ok()) << own.error().message;

  EXPECT_TRUE(call(shell, "stdin_write", {{"pid", webPid}, {"buffer", "ignored\n"}}).ok());
  EXPECT_TRUE(call(shell, "kill", {{"pid", otherPid}}).ok());
  EXPECT_TRUE(reaped(otherPid));
  EXPECT_EQ(shell.trackedPids(), std::vector<pid_t>{webPid});

  shell.stopTracked();
  EXPECT_TRUE(reaped(webPid));
  EXPECT_TRUE(shell.trackedPids().empty());
  EXPECT_NE(processState(own->child.pid()), 0) << "the program's own child was stopped";
  ASSERT_TRUE(own->child.kill().ok());
}

}  // namespace
}  // namespace process_test
