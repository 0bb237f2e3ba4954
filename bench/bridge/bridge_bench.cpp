// The framework's side of the bridge round-trip benchmark: the product's
// policy, a page that sends one refused request at a time, and arrival stamps
// taken where the platform hands a message to the core (the same place the
// floor stamps its own). See echo_floor.c.

#include <cstdio>
#include <memory>

extern "C" {
#include "round_trips.h"
}

#include "context/permission_policy.hpp"
#include "core/runtime.hpp"
#include "webshell/app.hpp"
#include "webshell/backend.hpp"

const webshell::WebAssetTable& bridgeBenchPage();

int main() {
  static RoundTrips trips{};

  webshell::AppContext context;
  context.appConfig.productName = "Bridge Bench";
  context.appConfig.identifier = "org.webshell.bridge-bench";
  context.appConfig.windows = {webshell::WindowSpec{.label = "main", .title = "Bridge Bench", .size = {800, 600}}};
  context.appConfig.content.frontendDir = std::string("page");
  context.webAssets = bridgeBenchPage();
  context.permissionPolicy = ferroglen::makePermissionPolicy();

  webshell::Builder builder;
  builder
      .command("bench_report",
               [](const webshell::AppHandle& app, const webshell::Invocation& inv, webshell::Reply reply) {
                 roundTripsPrint(&trips, inv.arguments.value("warmUp", 0L));
                 reply(nlohmann::json(nullptr));
                 app.exit(0);
               })
      .runtime([](const webshell::RuntimeOptions& options) {
        webshell::RuntimeOptions stamped = options;
        stamped.callbacks.onBridgeMessage = [deliver = options.callbacks.onBridgeMessage](
                                                webshell::BridgeMessage message, webshell::BridgeResponder respond) {
          roundTripsStamp(&trips);
          deliver(std::move(message), std::move(respond));
        };
        return webshell::platformRuntimeFactory()(stamped);
      });
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "bridge-bench: %s\n", app.error().message.c_str());
    return 1;
  }
  app->run();
}
