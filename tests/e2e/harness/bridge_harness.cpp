// A small application built from webshell for the bridge's end-to-end tests.
// It shows one of its compiled-in test pages (or a remote address), under
// the product's own permission policy, and offers two commands of its own:
//   harness_report {name, value}  prints "REPORT <json>" on standard output
//   harness_pss                   the process's memory in KiB: {pss, anonymous, pss_own}
//   harness_echo {...}            answers with its arguments
// The harness adds two grants to the policy: harness_report for any remote
// loopback page, and harness_echo for the remote page "navigating.html" only.
//
//   bridge_harness <page.html | http://127.0.0.1:PORT/...>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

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
  // pss_own: the part of PSS that is the process's own memory, which other
  // processes mapping the same libraries do not move.
  return json{{"pss", pss}, {"anonymous", anonymous}, {"pss_own", pssAnon + pssShmem}};
}

}  // namespace

int main(int argc, char** argv) {
  webshell::ensureStandardStreams();
  const std::string target = argc > 1 ? argv[1] : "index.html";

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

  webshell::Builder builder;
  builder.runtime(webshell::platformRuntimeFactory())
      .facility(std::make_unique<webshell::ShellFacility>())
      .command("harness_report",
               [](const AppHandle&, const Invocation& inv, Reply reply) {
                 std::cout << "REPORT " << inv.arguments.dump(-1, ' ', false, json::error_handler_t::replace)
                           << std::endl;
                 reply(json(nullptr));
               })
      .command("harness_echo", [](const AppHandle&, const Invocation& inv, Reply reply) { reply(inv.arguments); })
      .command("harness_pss", [](const AppHandle&, const Invocation&, Reply reply) { reply(memoryKiB()); });
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    std::cerr << "bridge_harness: " << app.error().message << "\n";
    return 1;
  }
  app->run();
}
