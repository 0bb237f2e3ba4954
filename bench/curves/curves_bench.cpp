// The framework's side of the cost curves: the page of bench/curves shown by
// a program built on webshell, under the product's policy plus the one grant
// the events need (listening, for its own page). See curves_floor.c.
//
//   curves-bench scheme | bridge | events N EMITS
//
// The assets the page fetches are entries of the web-file table whose bytes
// live in static memory, as a generated table's do. Prints one JSON line, the
// floor's form, and ends.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include "tree_memory.h"
}

#include "context/permission_policy.hpp"
#include "core/runtime.hpp"
#include "webshell/app.hpp"
#include "webshell/backend.hpp"

const webshell::WebAssetTable& curvesPage();

namespace {

using nlohmann::json;

long long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Job {
  std::string mode;
  long listeners = 0;
  long emits = 0;
};

std::uint8_t blob1k[1024], blob1m[1 << 20], blob32m[32 << 20];

webshell::WebAssetTable tableWithBlobs() {
  static std::vector<webshell::AssetEntry> entries;
  for (const auto& e : curvesPage().allEntries()) entries.push_back(e);
  std::memset(blob1k, 'x', sizeof blob1k);
  std::memset(blob1m, 'x', sizeof blob1m);
  std::memset(blob32m, 'x', sizeof blob32m);
  entries.push_back({"/blob-1k.js", blob1k});
  entries.push_back({"/blob-1m.js", blob1m});
  entries.push_back({"/blob-32m.js", blob32m});
  return webshell::WebAssetTable(entries, {}, {});
}

}  // namespace

int main(int argc, char** argv) {
  Job job;
  if (argc >= 2) job.mode = argv[1];
  if (job.mode == "events" && argc == 4) {
    job.listeners = std::atol(argv[2]);
    job.emits = std::atol(argv[3]);
  } else if (job.mode != "scheme" && job.mode != "bridge") {
    std::fprintf(stderr, "usage: %s scheme|bridge|events N EMITS\n", argv[0]);
    return 2;
  }

  static long long lastArrival = 0, emittedAt = 0;
  static std::string delivered;

  webshell::AppContext context;
  context.appConfig.productName = "Curves Bench";
  context.appConfig.identifier = "org.webshell.curves-bench";
  context.appConfig.windows = {webshell::WindowSpec{.label = "main", .title = "Curves Bench", .size = {800, 600}}};
  context.appConfig.content.frontendDir = std::string("page");
  context.webAssets = tableWithBlobs();
  context.permissionPolicy = ferroglen::makePermissionPolicy();
  for (const char* command : {"event:listen", "event:unlisten"}) {
    context.permissionPolicy.allowed[command] = {webshell::GrantEntry{
        .origin = webshell::OwnContentCondition{}, .windowPatterns = {"main"}, .webviewPatterns = {}, .scopeId = {}}};
  }

  webshell::Builder builder;
  builder
      .command(
          "curves_hello",
          [job](const webshell::AppHandle&, const webshell::Invocation&, webshell::Reply reply) {
            const char* only = std::getenv("CURVES_CASES");
            reply(json{
                {"mode", job.mode}, {"listeners", job.listeners}, {"emits", job.emits}, {"only", only ? only : ""}});
          })
      .command("curves_echo", [](const webshell::AppHandle&, const webshell::Invocation& inv,
                                 webshell::Reply reply) { reply(inv.arguments); })
      .command("curves_ready",
               [](const webshell::AppHandle& app, const webshell::Invocation& inv, webshell::Reply reply) {
                 reply(json(nullptr));
                 emittedAt = nowNs();
                 const json payload{{"seq", inv.arguments.value("seq", 0L)},
                                    {"text", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}};
                 if (auto r = app.emit("tick", payload); !r)
                   std::fprintf(stderr, "emit: %s\n", r.error().message.c_str());
               })
      .command("curves_done",
               [](const webshell::AppHandle&, const webshell::Invocation&, webshell::Reply reply) {
                 char text[32];
                 std::snprintf(text, sizeof text, "%s%.1f", delivered.empty() ? "" : ",",
                               static_cast<double>(lastArrival - emittedAt) / 1e3);
                 delivered += text;
                 reply(json(nullptr));
               })
      .command("curves_report",
               [](const webshell::AppHandle& app, const webshell::Invocation& inv, webshell::Reply reply) {
                 std::printf("{\"page\":%s,\"deliver_us\":[%s],\"pss_kib\":%ld,\"peak_kib\":%ld}\n",
                             inv.arguments.dump().c_str(), delivered.c_str(), treeMemoryKiB(getpid()),
                             peakResidentKiB());
                 std::fflush(stdout);
                 reply(json(nullptr));
                 app.exit(0);
               })
      .runtime([job](const webshell::RuntimeOptions& options) {
        // Only the events need a message's arrival: elsewhere the stamp would
        // be a layer of the bench's own in every round trip.
        if (job.mode != "events") return webshell::platformRuntimeFactory()(options);
        webshell::RuntimeOptions stamped = options;
        stamped.callbacks.onBridgeMessage = [deliver = options.callbacks.onBridgeMessage](
                                                webshell::BridgeMessage message, webshell::BridgeResponder respond) {
          lastArrival = nowNs();
          deliver(std::move(message), std::move(respond));
        };
        return webshell::platformRuntimeFactory()(stamped);
      });
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "curves-bench: %s\n", app.error().message.c_str());
    return 1;
  }
  app->run();
}
