// A small application built from webshell for the bridge's end-to-end tests.
// It shows one of its compiled-in test pages (or a remote address), under
// the product's own permission policy, and offers two commands of its own:
//   harness_report {name, value}  prints "REPORT <json>" on standard output
//   harness_pss                   the process's memory in KiB, {pss, anonymous, pss_own},
//                                 and its threads
//   harness_echo {...}            answers with its arguments
//   harness_hold {...}            answers when harness_release is sent
//   harness_release               answers the held requests with null, then with their count
// The harness adds two grants to the policy: harness_report for any remote
// loopback page, and harness_echo for the remote page "navigating.html" only.
// It registers the shell facility as the product does.
//
// With --close-on-input it closes its window "main" when its standard input
// has a line "close", which ends the program as the user's close would: where
// no X11 tool can close the window (on macOS), that is how a test ends it.
//
// With --unanswered-bytes N the bridge holds at most N bytes of a web view's
// unanswered messages (the application's budget), instead of the default.
//
// With --granted it also grants its own pages in the window "main" what the
// framework's page scripts send (drag regions, print), moving and closing its
// window, the event group, and
// the shell's execute, spawn, stdin_write and kill under one scope (see
// kShellScope). The process answers every event "ping" with an event "pong"
// whose payload is the ping's payload.
//
//   bridge_harness [--granted] [--close-on-input] [--unanswered-bytes N] <page.html | http://127.0.0.1:PORT/...>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "context/permission_policy.hpp"
#include "webshell/app.hpp"
#include "webshell/backend.hpp"
#include "webshell/bridge.hpp"
#include "webshell/shell.hpp"
#include "webshell/standard_streams.hpp"

const webshell::WebAssetTable& bridgeHarnessPages();

namespace {

using nlohmann::json;
using webshell::AppHandle;
using webshell::Invocation;
using webshell::Reply;

// From /proc/self/smaps_rollup: the proportional set size, and the
// anonymous memory (heaps, stacks) that the process holds itself. Only the
// second is free of the pages of shared libraries, which count more or less
// towards PSS as the engine's other processes map and drop them.
json memoryKiB() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  long pss = -1, anonymous = -1, pssAnon = -1, pssShmem = -1;
  while (std::getline(in, line)) {
    if (line.starts_with("Pss:")) pss = std::stol(line.substr(4));
    if (line.starts_with("Anonymous:")) anonymous = std::stol(line.substr(10));
    if (line.starts_with("Pss_Anon:")) pssAnon = std::stol(line.substr(9));
    if (line.starts_with("Pss_Shmem:")) pssShmem = std::stol(line.substr(10));
  }
  long threads = -1;
  std::ifstream status("/proc/self/status");
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) threads = std::stol(line.substr(8));
  }
  // pss_own: the part of PSS that is the process's own memory, which other
  // processes mapping the same libraries do not move.
  return json{{"pss", pss}, {"anonymous", anonymous}, {"pss_own", pssAnon + pssShmem}, {"threads", threads}};
}

// What a granted page may run: one entry with fixed arguments, one script,
// one entry that a deny entry takes back, and any script.
const webshell::ScopeRule kShellScope{
    .allow =
        {
            json{{"name", "hello"}, {"cmd", "/bin/echo"}, {"args", {"hello"}}},
            json{{"name", "lines"},
                 {"cmd", "/bin/sh"},
                 {"args", {"-c", "echo one; echo oops >&2; echo two; echo three; exit 7"}}},
            json{{"name", "denied"}, {"cmd", "/bin/echo"}, {"args", true}},
            // Any script, for the pages that test what children leave behind.
            json{{"name", "script"}, {"cmd", "/bin/sh"}, {"args", true}},
        },
    .deny = {json{{"name", "denied"}}},
};
constexpr std::uint64_t kShellScopeId = 1;

void grantFrameworkOperations(webshell::PermissionPolicy& policy) {
  const auto own = [](std::optional<std::uint64_t> scope = {}) {
    return std::vector{webshell::GrantEntry{.origin = webshell::OwnContentCondition{},
                                            .windowPatterns = {"main"},
                                            .webviewPatterns = {},
                                            .scopeId = scope}};
  };
  for (const char* command : {"window:start_dragging", "window:internal_toggle_maximize", "window:is_maximized",
                              "window:outer_position", "window:close", "window:set_position", "webview:print",
                              "event:listen", "event:unlisten", "event:emit", "shell:stdin_write", "shell:kill"}) {
    policy.allowed[command] = own();
  }
  policy.allowed["shell:execute"] = own(kShellScopeId);
  policy.allowed["shell:spawn"] = own(kShellScopeId);
  policy.commandScopes[kShellScopeId] = kShellScope;
}

}  // namespace

int main(int argc, char** argv) {
  webshell::ensureStandardStreams();
  bool granted = false;
  bool closeOnInput = false;
  webshell::BridgeLimits limits;
  int first = 1;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--granted") == 0) {
      granted = true;
    } else if (std::strcmp(argv[first], "--close-on-input") == 0) {
      closeOnInput = true;
    } else if (std::strcmp(argv[first], "--unanswered-bytes") == 0 && first + 1 < argc) {
      limits.unansweredBytes = std::stoull(argv[++first]);
    } else {
      break;
    }
  }
  const std::string target = argc > first ? argv[first] : "index.html";

  webshell::WindowSpec window{.label = "main", .title = "Bridge Harness", .size = {800, 600}};
  if (target.starts_with("http://")) {
    window.url = webshell::Url::parse(target).value();
  } else {
    window.url = webshell::RelativeContent{target};
  }

  webshell::AppContext context;
  context.appConfig = webshell::AppConfig{
      .productName = "Bridge Harness",
      .version = "0.1.0",
      .identifier = "org.webshell.bridge-harness",
      .windows = {window},
      .content = {.devAddress = std::nullopt, .frontendDir = std::string("bridge_pages")},
      .security = {},
      .packaging = {},
      // As the product: the shell facility with its open setting.
      .facilities = {{"shell", json{{"open", true}}}},
  };
  context.packageInfo.name = "Bridge Harness";
  context.packageInfo.version =
      webshell::SemVer{.major = 0, .minor = 1, .patch = 0, .preRelease = "", .buildMetadata = ""};
  context.packageInfo.packageName = "bridge-harness";
  context.webAssets = bridgeHarnessPages();
  context.permissionPolicy = ferroglen::makePermissionPolicy();
  context.permissionPolicy.allowed["harness_report"] = {
      webshell::GrantEntry{.origin = webshell::RemoteCondition{"http://127.0.0.1:*"},
                           .windowPatterns = {"main"},
                           .webviewPatterns = {},
                           .scopeId = {}}};
  context.permissionPolicy.allowed["harness_echo"] = {
      webshell::GrantEntry{.origin = webshell::RemoteCondition{"http://127.0.0.1:*/navigating.html"},
                           .windowPatterns = {"main"},
                           .webviewPatterns = {},
                           .scopeId = {}}};

  if (granted) grantFrameworkOperations(context.permissionPolicy);

  // Requests that harness_hold keeps waiting, answered by harness_release.
  auto held = std::make_shared<std::vector<Reply>>();
  webshell::Builder builder;
  builder.runtime(webshell::platformRuntimeFactory())
      .bridgeLimits(limits)
      .facility(std::make_unique<webshell::ShellFacility>())
      .setup([granted, closeOnInput](webshell::App& app) -> webshell::Result<void> {
        auto handle = app.handle();
        if (closeOnInput) {
          // Read with read(2), not through stdio: the program's exit flushes
          // every stdio stream, and would wait for a thread blocked in one.
          std::thread([handle] {
            std::string pending;
            char buffer[256];
            for (ssize_t n; (n = ::read(STDIN_FILENO, buffer, sizeof buffer)) != 0;) {
              if (n < 0) {
                if (errno == EINTR) continue;
                return;
              }
              pending.append(buffer, static_cast<std::size_t>(n));
              for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                if (pending.compare(0, end, "close") != 0) continue;
                if (auto window = handle.getWebviewWindow("main")) {
                  if (auto r = window->close(); !r) std::cerr << "close: " << r.error().message << "\n";
                }
              }
            }
          }).detach();
        }
        if (!granted) return webshell::success();
        auto listening = handle.listen("ping", [handle](const webshell::PageEvent& event) {
          if (auto r = handle.emit("pong", event.payload); !r) std::cerr << "pong: " << r.error().message << "\n";
        });
        if (!listening) return listening.error();
        return webshell::success();
      })
      .command("harness_report",
               [](const AppHandle&, const Invocation& inv, Reply reply) {
                 std::cout << "REPORT " << inv.arguments.dump(-1, ' ', false, json::error_handler_t::replace)
                           << std::endl;
                 reply(json(nullptr));
               })
      .command("harness_echo", [](const AppHandle&, const Invocation& inv, Reply reply) { reply(inv.arguments); })
      .command("harness_pss", [](const AppHandle&, const Invocation&, Reply reply) { reply(memoryKiB()); })
      .command("harness_hold",
               [held](const AppHandle&, const Invocation&, Reply reply) { held->push_back(std::move(reply)); })
      .command("harness_release", [held](const AppHandle&, const Invocation&, Reply reply) {
        const std::size_t count = held->size();
        for (auto& r : *held) r(json(nullptr));
        held->clear();
        reply(json(count));
      });
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    std::cerr << "bridge_harness: " << app.error().message << "\n";
    return 1;
  }
  app->run();
}
