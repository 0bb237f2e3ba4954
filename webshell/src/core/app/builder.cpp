// The builder and the built application: the start-up sequence from the
// context to a running event loop.

#include <cstdio>
#include <cstdlib>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/app/app_state.hpp"
#include "core/app/guard.hpp"
#include "core/groups/builtin_groups.hpp"
#include "webshell/app.hpp"
#include "webshell/menu.hpp"

namespace webshell {

namespace {
constexpr const char* kSchemeName = "webshell";
}  // namespace

// ---- App ----------------------------------------------------------------

App::App(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

AppHandle App::handle() const { return state_->handle(); }

int App::runUntilExit() { return state_->runtime().run(); }

void App::run() {
  int status = runUntilExit();
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // _Exit skips the leak check that LeakSanitizer runs at exit; sanitizer
  // builds run it here, so the end-to-end tests see our leaks.
  __lsan_do_leak_check();
#endif
  // Launcher and reader threads may outlive the loop; they must not see
  // static destructors run under them.
  std::_Exit(status);
}

// ---- Builder ------------------------------------------------------------

struct Builder::Settings {
  std::vector<std::unique_ptr<Facility>> facilities;
  SetupHook setup;
  RuntimeFactory runtimeFactory;
  std::map<std::string, OperationHandler, std::less<>> commands;
  BridgeLimits bridgeLimits;
};

Builder::Builder() : settings_(std::make_unique<Settings>()) {}
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::facility(std::unique_ptr<Facility> facility) {
  settings_->facilities.push_back(std::move(facility));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  settings_->setup = std::move(hook);
  return *this;
}

Builder& Builder::command(std::string name, OperationHandler handler) {
  settings_->commands.insert_or_assign(std::move(name), std::move(handler));
  return *this;
}

Builder& Builder::bridgeLimits(BridgeLimits limits) {
  settings_->bridgeLimits = limits;
  return *this;
}

Builder& Builder::runtime(RuntimeFactory factory) {
  settings_->runtimeFactory = std::move(factory);
  return *this;
}

namespace {

// The callbacks hold the state weakly: the runtime that holds them belongs
// to the state, and a strong reference would keep both alive for ever.
RuntimeCallbacks callbacksFor(const std::shared_ptr<AppState>& state) {
  std::weak_ptr<AppState> weak = state;
  return RuntimeCallbacks{
      .onFirstEvent =
          [weak] {
            if (auto s = weak.lock()) s->start();
          },
      .onWindowDestroyed =
          [weak](const std::string& label) {
            if (auto s = weak.lock()) s->windowDestroyed(label);
          },
      .onExitRequested =
          [weak](int status) {
            if (auto s = weak.lock()) s->requestExit(status);
          },
      .onSchemeRequest = [raw = state.get()](std::string_view address) -> SchemeResponse {
        // The runtime never outlives the state, so the scheme path needs no
        // reference count on every request.
        return resolveAssetRequest(raw->context().webAssets, raw->root(), address);
      },
      .onBridgeMessage =
          [weak](BridgeMessage message, BridgeResponder respond) {
            if (auto s = weak.lock()) s->bridge().handle(s->handle(), std::move(message), std::move(respond));
          },
      .onWebProcessTerminated =
          [weak](const std::string& label, WebProcessEnd reason) {
            if (auto s = weak.lock()) s->webProcessEnded(label, reason);
          },
      .onPageCommitted =
          [weak](const std::string& label) {
            if (auto s = weak.lock()) s->pageCommitted(label);
          },
  };
}

OperationHandler appCommandsFrom(std::map<std::string, OperationHandler, std::less<>> commands) {
  auto shared = std::make_shared<const decltype(commands)>(std::move(commands));
  return [shared](const AppHandle& app, const Invocation& inv, Reply reply) {
    auto it = shared->find(inv.operation);
    if (it == shared->end()) {
      reply(Error{notFoundText(inv.operation)});
      return;
    }
    it->second(app, inv, std::move(reply));
  };
}

}  // namespace

Result<App> Builder::build(AppContext context) && {
  if (!settings_->runtimeFactory) return Error{"no windowing runtime was given to the builder"};

  // (a) Application state.
  auto state = std::make_shared<AppState>(std::move(context), kSchemeName);
  state->facilities() = std::move(settings_->facilities);
  state->setSetupHook(std::move(settings_->setup));
  App app(state);

  // (b) The windowing runtime and its event loop.
  RuntimeOptions options{
      .productName = state->context().appConfig.productName,
      .identifier = state->context().appConfig.identifier,
      .schemeName = state->schemeName(),
      .callbacks = callbacksFor(state),
  };
  auto rt = settings_->runtimeFactory(options);
  if (!rt) return rt.error();
  state->setRuntime(std::move(rt.value()));

  // (c) The default application menu.
  auto menu = buildDefaultMenu(state->handle());
  if (!menu) return menu.error();
  if (auto r = installAppMenu(state->menus(), state->runtime(), std::move(menu.value())); !r) return r.error();

  // (d) Built-in operation groups, each given the parts it serves.
  std::vector<OperationGroup> groups = builtinGroups(BuiltinParts{
      .context = state->context(),
      .runtime = state->runtime(),
      .windows = state->windows(),
      .events = state->events(),
      .channels = state->channels(),
      .resources = state->resources(),
      .menus = state->menus(),
  });

  // (e) Facilities, in registration order, each with its own settings.
  for (auto& f : state->facilities()) {
    const auto& all = state->context().appConfig.facilities;
    auto it = all.find(f->name());
    const nlohmann::json settings = it == all.end() ? nlohmann::json(nullptr) : it->second;
    if (auto r = f->initialize(state->handle(), settings); !r) {
      return Error{"failed to initialize facility " + std::string(f->name()) + ": " + r.error().message};
    }
    if (auto ops = f->operations()) groups.push_back(std::move(*ops));
  }

  // The bridge, once every group is known. The base address for telling own
  // content from remote is the content source's address if it names one.
  std::optional<Url> base;
  if (const auto* address = std::get_if<Url>(&state->context().appConfig.content.frontendDir)) base = *address;
  auto bridge = BridgeHost::create(BridgeHost::Options{
      .policy = &state->context().permissionPolicy,
      .channels = &state->channels(),
      .originRules = OriginRules{.schemeRoot = state->root(), .baseAddress = std::move(base), .contentSchemes = {}},
      .groups = std::move(groups),
      .appCommands = appCommandsFrom(std::move(settings_->commands)),
      .logLine = {},
      .key = std::nullopt,
      .limits = settings_->bridgeLimits,
  });
  if (!bridge) return bridge.error();
  state->setBridge(std::move(bridge.value()));
  return app;
}

}  // namespace webshell
