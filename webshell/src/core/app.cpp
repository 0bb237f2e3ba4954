#include "webshell/app.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/app_state.hpp"
#include "core/bridge/builtin_groups.hpp"
#include "core/runtime.hpp"
#include "webshell/menu.hpp"

namespace webshell {

// ---- AppHandle ----------------------------------------------------------

const AppContext& AppHandle::context() const { return state_->context; }

Result<std::shared_ptr<void>> AppHandle::lookupState(std::type_index type) const {
  std::lock_guard lock(state_->stateMutex);
  auto it = state_->states.find(type);
  if (it == state_->states.end()) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    std::free(readable);
    return Error{"state of type " + name + " was requested before it was registered"};
  }
  return it->second;
}

bool AppHandle::registerState(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(state_->stateMutex);
  return state_->states.emplace(type, std::move(value)).second;
}

std::optional<Window> AppHandle::getWebviewWindow(std::string_view label) const {
  std::lock_guard lock(state_->windowsMutex);
  for (const auto& w : state_->windows) {
    if (w.label == label && w.webviewLabel == label) return Window(state_, w.label);
  }
  return std::nullopt;
}

std::vector<std::string> AppHandle::windowLabels() const {
  std::lock_guard lock(state_->windowsMutex);
  std::vector<std::string> out;
  for (const auto& w : state_->windows) out.push_back(w.label);
  return out;
}

void AppHandle::post(std::function<void()> work) const { state_->runtime->post(std::move(work)); }
bool AppHandle::onMainThread() const { return state_->runtime->isMainThread(); }

void AppHandle::exit(int status) const {
  if (onMainThread()) {
    state_->requestExit(status);
  } else {
    // Queued work holds the state weakly: the queue belongs to the runtime,
    // which belongs to the state, and work that never runs must not keep
    // both alive.
    post([weak = std::weak_ptr<AppState>(state_), status] {
      if (auto state = weak.lock()) state->requestExit(status);
    });
  }
}

std::string AppHandle::runningAppName() const { return state_->runtime->runningAppName(); }

Result<PathService> AppHandle::paths() const {
  return PathService::create(state_->runtime->baseDirectories(), state_->context.appConfig.identifier);
}

// ---- Window -------------------------------------------------------------

namespace {
// Runs a window operation now on the main thread, or queues it from another.
template <class Op>
Result<void> onWindow(const std::shared_ptr<AppState>& state, const std::string& label, Op op) {
  if (state->runtime->isMainThread()) {
    if (!state->hasWindow(label)) return Error{"window not found: " + label};
    return op(*state->runtime);
  }
  state->runtime->post([weak = std::weak_ptr<AppState>(state), label, op] {
    auto strong = weak.lock();
    if (strong && strong->hasWindow(label)) (void)op(*strong->runtime);
  });
  return success();
}
}  // namespace

Result<void> Window::setTitle(std::string title) const {
  return onWindow(state_, label_,
                  [label = label_, title = std::move(title)](Runtime& rt) { return rt.setTitle(label, title); });
}

Result<void> Window::setMinSize(std::optional<LogicalSize> size) const {
  return onWindow(state_, label_, [label = label_, size](Runtime& rt) { return rt.setMinSize(label, size); });
}

Result<void> Window::setSize(LogicalSize size) const {
  return onWindow(state_, label_, [label = label_, size](Runtime& rt) { return rt.setSize(label, size); });
}

Result<void> Window::close() const {
  return onWindow(state_, label_, [label = label_](Runtime& rt) { return rt.closeWindow(label); });
}

// ---- AppState -----------------------------------------------------------

std::string AppState::startUrlFor(const WindowSpec& windowSpec) const {
  if (const auto* url = std::get_if<Url>(&windowSpec.url)) return url->toString();
  const auto& path = std::get<RelativeContent>(windowSpec.url).path;
  // The base is the content source's address if it names one, else the
  // private scheme's origin.
  std::string base = origin;
  if (const auto* dist = std::get_if<Url>(&context.appConfig.content.frontendDir)) base = dist->toString();
  if (path == "index.html") return base;
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + (path.starts_with('/') ? "" : "/") + path;
}

bool AppState::hasWindow(std::string_view label) const {
  std::lock_guard lock(windowsMutex);
  for (const auto& w : windows) {
    if (w.label == label) return true;
  }
  return false;
}

void AppState::createConfiguredWindows(App& app) {
  const std::vector<std::string> scripts = bridge->initScripts();
  for (const auto& windowSpec : context.appConfig.windows) {
    if (!windowSpec.create) continue;
    WindowCreateParams params{
        .windowSpec = &windowSpec,
        .startUrl = startUrlFor(windowSpec),
        .icon = context.defaultWindowIcon,
        .initScripts = scripts,
    };
    {
      std::lock_guard lock(windowsMutex);
      for (const auto& w : windows) {
        if (w.label == windowSpec.label)
          fatal("Failed to setup app: a window with label " + windowSpec.label + " already exists");
      }
    }
    if (auto r = runtime->createWindow(params); !r) fatal("Failed to setup app: " + r.error().message);
    std::lock_guard lock(windowsMutex);
    windows.push_back({windowSpec.label, windowSpec.label});
  }
  context.webAssets.setup();
  if (setup) {
    if (auto r = setup(app); !r) fatal("Failed to setup app: " + r.error().message);
  }
}

void AppState::windowDestroyed(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(windowsMutex);
    std::erase_if(windows, [&](const WindowRecord& w) { return w.label == label; });
    last = windows.empty();
  }
  if (last) requestExit(0);
}

void AppState::requestExit(int status) {
  if (exiting.exchange(true)) return;
  auto h = handle();
  for (auto& f : facilities) f->onExit(h);
  runtime->quit(status);
}

// ---- App ----------------------------------------------------------------

App::App(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

AppHandle App::handle() const { return state_->handle(); }

int App::runUntilExit() { return state_->runtime->run(); }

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
  std::map<std::string, CommandHandler, std::less<>> commands;
  bool defaultMenu = true;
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

Builder& Builder::command(std::string name, CommandHandler handler) {
  settings_->commands.insert_or_assign(std::move(name), std::move(handler));
  return *this;
}

Builder& Builder::runtime(RuntimeFactory factory) {
  settings_->runtimeFactory = std::move(factory);
  return *this;
}

Result<App> Builder::build(AppContext context) && {
  // (a) Application state.
  auto state = std::make_shared<AppState>(std::move(context));
  state->self = state;
  state->origin = state->schemeName + "://localhost";
  state->root = SchemeRoot{.scheme = state->schemeName, .host = "localhost", .origin = state->origin};
  state->facilities = std::move(settings_->facilities);
  state->setup = std::move(settings_->setup);
  AppState* raw = state.get();

  // (b) The windowing runtime and its event loop.
  App app(state);
  RuntimeOptions options{
      .productName = raw->context.appConfig.productName,
      .identifier = raw->context.appConfig.identifier,
      .schemeName = raw->schemeName,
      .callbacks = {
          // Weak: the runtime that holds this callback belongs to the
          // state, and a strong reference would keep both alive forever.
          .onFirstEvent =
              [raw, weak = std::weak_ptr<AppState>(state)] {
                auto strong = weak.lock();
                if (!strong) return;
                App app(std::move(strong));
                raw->createConfiguredWindows(app);
              },
          .onWindowDestroyed = [raw](const std::string& label) { raw->windowDestroyed(label); },
          .onExitRequested = [raw](int status) { raw->requestExit(status); },
          .onSchemeRequest =
              [raw](std::string_view address) {
                return resolveAssetRequest(raw->context.webAssets, raw->root, address);
              },
          .onBridgeMessage =
              [raw](BridgeMessage message, BridgeResponder respond) {
                raw->bridge->handle(raw->handle(), message, std::move(respond));
              },
      },
  };
  auto rt = settings_->runtimeFactory ? settings_->runtimeFactory(options) : createPlatformRuntime(options);
  if (!rt) return rt.error();
  state->runtime = std::move(rt.value());

  // (c) The default application menu.
  if (settings_->defaultMenu) {
    auto menu = buildDefaultMenu(state->handle());
    if (!menu) return menu.error();
    if (auto r = installAppMenu(state->menus, *state->runtime, std::move(menu.value())); !r) return r.error();
  }

  // (d) Built-in operation groups.
  state->groups = builtinGroups();

  // (e) Facilities, in registration order, each with its own settings.
  for (auto& f : state->facilities) {
    const auto& all = state->context.appConfig.facilities;
    auto it = all.find(f->name());
    const nlohmann::json settings = it == all.end() ? nlohmann::json(nullptr) : it->second;
    if (auto r = f->initialize(state->handle(), settings); !r) {
      return Error{"failed to initialize facility " + std::string(f->name()) + ": " + r.error().message};
    }
    if (auto ops = f->operations()) state->groups.push_back(std::move(*ops));
  }

  // The bridge, once every group is known. The base address for telling own
  // content from remote is the content source's address if it names one.
  std::optional<Url> base;
  if (const auto* address = std::get_if<Url>(&state->context.appConfig.content.frontendDir)) base = *address;
  auto bridge = BridgeHost::create(BridgeHost::Options{
      .policy = &state->context.permissionPolicy,
      .originRules = OriginRules{.schemeRoot = state->root, .baseAddress = std::move(base), .contentSchemes = {}},
      .groups = state->groups,
      .appCommands =
          [commands = std::make_shared<const decltype(settings_->commands)>(std::move(settings_->commands))](
              const AppHandle& app, const Invocation& inv, Reply reply) {
            auto it = commands->find(inv.operation);
            if (it == commands->end()) {
              reply(Error{notFoundText(inv.operation)});
              return;
            }
            it->second(app, inv, std::move(reply));
          },
      .logLine = {},
      .key = std::nullopt,
  });
  if (!bridge) return bridge.error();
  state->bridge = std::move(bridge.value());
  return app;
}

}  // namespace webshell
