// A page's message, any bytes, with and without the bridge key in front,
// decided and carried out by the bridge of a built application whose policy
// grants every built-in operation to its own content (so that every group's
// argument handling is reached) and one to remote pages of a pattern.
//
// First byte: bit 0 puts the key in front; bits 1-2 pick the page's address;
// bit 3 picks the window label. The rest is the message.

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/bridge/bridge_host.hpp"
#include "core/groups/builtin_groups.hpp"
#include "core/menu/menu_registry.hpp"
#include "core/runtime.hpp"
#include "core/state/channels.hpp"
#include "core/state/events.hpp"
#include "core/state/resources.hpp"
#include "core/window/window_registry.hpp"
#include "fuzz_check.hpp"
#include "support/test_runtime.hpp"
#include "webshell/app.hpp"
#include "webshell/bridge.hpp"
#include "webshell/menu.hpp"

namespace {

using namespace webshell;

// Every toolkit call succeeds; posted work runs when the target drains it.
using QuietRuntime = webshell::testing::TestRuntime;

const char* const kPages[] = {
    "webshell://localhost/index.html",
    "https://docs.example.com/guide?x=1",
    "http://127.0.0.1:3000/",
    "webshell://evil.com/",
};

PermissionPolicy grantEverything() {
  PermissionPolicy policy;
  const GrantEntry own{
      .origin = OwnContentCondition{}, .windowPatterns = {"main"}, .webviewPatterns = {}, .scopeId = {}};
  for (const auto& group : listedBuiltinGroups()) {
    for (const auto& op : group.operations) {
      policy.allowed[group.name + ":" + op] = {own};
    }
  }
  policy.allowed["window:title"].push_back(GrantEntry{.origin = RemoteCondition{"https://*.example.com/*"},
                                                      .windowPatterns = {"*"},
                                                      .webviewPatterns = {},
                                                      .scopeId = {}});
  policy.allowed["echo"] = {own};
  policy.denied["window:close"] = {own};  // denied wins over the grant above
  return policy;
}

struct World {
  PermissionPolicy policy = grantEverything();
  QuietRuntime* runtime = nullptr;
  std::optional<App> app;
  BridgeKey key = BridgeKey::fromBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  OriginRules rules{.schemeRoot = {.scheme = "webshell", .host = "localhost", .origin = "webshell://localhost"},
                    .baseAddress = std::nullopt,
                    .contentSchemes = {}};
  AppContext context;
  // What the built-in groups serve, beside the application's own.
  WindowRegistry windows;
  EventBus events;
  std::shared_ptr<ChannelStore> channels = std::make_shared<ChannelStore>();
  ResourceTable resources;
  MenuRegistry menus;
  std::unique_ptr<BridgeHost> host;

  World() {
    context.appConfig.windows = {WindowSpec{.label = "main", .title = "Fuzz"}};
    context.appConfig.content.frontendDir = std::string("dist");
    context.permissionPolicy = policy;
    Builder builder;
    builder.runtime(webshell::testing::testRuntimeFactory(&runtime));
    auto built = std::move(builder).build(context);
    FUZZ_CHECK(built.ok());
    app.emplace(std::move(built.value()));
    runtime->options.callbacks.onFirstEvent();
    FUZZ_CHECK(windows.add("main").ok());
    auto menu = buildDefaultMenu(app->handle());
    FUZZ_CHECK(menu.ok());
    FUZZ_CHECK(installAppMenu(menus, *runtime, std::move(menu.value())).ok());

    auto made = BridgeHost::create(BridgeHost::Options{
        .policy = &policy,
        .channels = channels.get(),
        .originRules = rules,
        .groups = builtinGroups(BuiltinParts{.context = context,
                                             .runtime = *runtime,
                                             .windows = windows,
                                             .events = events,
                                             .channels = *channels,
                                             .resources = resources,
                                             .menus = menus}),
        .appCommands =
            [](const AppHandle&, const Invocation& inv, Reply reply) {
              if (inv.operation == "echo") {
                reply(inv.arguments);
              } else {
                reply(Error{notFoundText(inv.operation)});
              }
            },
        .logLine = [](std::string_view) {},
        .key = key,
    });
    FUZZ_CHECK(made.ok());
    host = std::move(made.value());
  }
};

struct Answers {
  int count = 0;
  std::optional<std::string> error;
  std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static World world;
  if (size == 0) return 0;
  const unsigned char mode = data[0];
  std::string body(fuzz::text(data + 1, size - 1));
  if (mode & 1) body.insert(0, world.key.text() + "\n");

  const BridgeMessage message{.windowLabel = (mode & 8) ? "other" : "main",
                              .webviewLabel = (mode & 8) ? "other" : "main",
                              .pageUrl = kPages[(mode >> 1) & 3],
                              .body = body};
  const auto outcome =
      decideBridgeRequest({.policy = world.policy, .key = world.key, .originRules = world.rules}, message);

  auto answers = std::make_shared<Answers>();
  world.host->handle(world.app->handle(), message, [answers](const BridgeReply& r) {
    ++answers->count;
    if (r.kind == BridgeReply::Kind::Refusal) {
      answers->error = r.text;
    } else {
      // Every value reaches the page as well-formed JSON.
      FUZZ_CHECK(nlohmann::json::accept(r.text));
      answers->text = r.text;
    }
  });
  world.runtime->drainPosted();

  FUZZ_CHECK(answers->count <= 1);
  const bool keyed = body.size() > BridgeKey::kTextLength && body[BridgeKey::kTextLength] == '\n' &&
                     world.key.matches(std::string_view(body).substr(0, BridgeKey::kTextLength));
  if (!keyed) {
    FUZZ_CHECK(std::holds_alternative<DropRequest>(outcome));
    FUZZ_CHECK(answers->count == 0);
    return 0;
  }
  FUZZ_CHECK(!std::holds_alternative<DropRequest>(outcome));
  if (const auto* refused = std::get_if<RefuseRequest>(&outcome)) {
    FUZZ_CHECK(answers->count == 1);
    FUZZ_CHECK(answers->error == refused->text);
  }
  if (const auto* group = std::get_if<ToGroup>(&outcome)) {
    FUZZ_CHECK(!group->grants.empty());
    FUZZ_CHECK(group->command == group->group + ":" + group->operation);
    FUZZ_CHECK(!world.policy.denied.contains(group->command));
  }
  if (const auto* app = std::get_if<ToAppCommandHandler>(&outcome)) {
    FUZZ_CHECK(answers->count == 1);
    // An echo is the text its arguments would be written as, however they came.
    if (app->command == "echo") FUZZ_CHECK(answers->text == BridgeReply::value(app->args).text);
  }
  // What the decoder builds is what the library's own parser builds.
  const std::string_view json = std::string_view(body).substr(BridgeKey::kTextLength + 1);
  auto decoded = decodeBridgeRequest(json);
  if (decoded) {
    auto whole = nlohmann::json::parse(json);
    std::visit(
        [&](const auto& r) {
          FUZZ_CHECK(whole["command"] == r.command);
          if constexpr (!std::is_same_v<std::decay_t<decltype(r)>, ChannelCollectRequest>)
            FUZZ_CHECK(whole["args"] == r.args);
        },
        *decoded);
  } else if (decoded.error().message.starts_with("Invalid bridge message: not valid JSON")) {
    // nlohmann takes a NUL byte for the end of the text; the bridge refuses
    // whatever follows the object, a NUL included.
    FUZZ_CHECK(!nlohmann::json::accept(json) || json.find('\0') != std::string_view::npos);
  }
  return 0;
}
