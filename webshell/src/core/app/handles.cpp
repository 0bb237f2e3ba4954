// Application handles and window references: what programs and facilities
// hold, from any thread.

#include <cstdio>

#include "core/app/app_state.hpp"
#include "core/window/window_params.hpp"
#include "webshell/app.hpp"

namespace webshell {

// ---- AppHandle ----------------------------------------------------------

const AppContext& AppHandle::context() const { return state_->context(); }

Result<std::shared_ptr<void>> AppHandle::lookupState(std::type_index type) const {
  return state_->facilityStates().find(type);
}

bool AppHandle::registerState(std::type_index type, std::shared_ptr<void> value) const {
  return state_->facilityStates().add(type, std::move(value));
}

std::optional<Window> AppHandle::getWebviewWindow(std::string_view label) const {
  if (!state_->windows().contains(label)) return std::nullopt;
  return Window(state_, std::string(label));
}

std::vector<std::string> AppHandle::windowLabels() const { return state_->windows().labels(); }

void AppHandle::post(std::function<void()> work) const { state_->runtime().post(std::move(work)); }
bool AppHandle::onMainThread() const { return state_->runtime().isMainThread(); }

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

std::string AppHandle::runningAppName() const { return state_->runtime().runningAppName(); }

Result<void> AppHandle::openAddress(const std::string& address) const {
  if (!onMainThread()) return Error{"addresses are opened on the main thread"};
  return state_->runtime().openAddress(address);
}

Result<ResponseChannel> AppHandle::openChannel(std::string webviewLabel) const {
  return state_->channels().open(std::move(webviewLabel));
}

Result<ListenerId> AppHandle::listen(std::string event, EventHandler handler) const {
  if (auto r = checkEventName(event); !r) return r.error();
  return state_->events().listen(std::move(event), std::move(handler));
}

void AppHandle::unlisten(ListenerId id) const { state_->events().unlisten(id); }

Result<void> AppHandle::emit(const std::string& event, const nlohmann::json& payload) const {
  return state_->events().dispatch(state_->channels(), EmittedEvent{.name = event, .payload = payload, .source = {}},
                                   AllListeners{}, state_->runtime());
}

Result<void> AppHandle::emitTo(std::string webviewLabel, const std::string& event,
                               const nlohmann::json& payload) const {
  return state_->events().dispatch(state_->channels(), EmittedEvent{.name = event, .payload = payload, .source = {}},
                                   OneWebview{std::move(webviewLabel)}, state_->runtime());
}

Result<PathService> AppHandle::paths() const {
  return PathService::create(state_->runtime().baseDirectories(), state_->context().appConfig.identifier);
}

// ---- Window -------------------------------------------------------------

namespace {

void reportQueued(const std::string& label, std::string_view what, const Error& error) {
  // The caller had its answer already ("queued"); a failure must still not
  // vanish.
  std::fprintf(stderr, "webshell: window %s: %.*s failed: %s\n", label.c_str(), static_cast<int>(what.size()),
               what.data(), error.message.c_str());
}

// Applies a window change now on the main thread, or queues it from another.
Result<void> onWindow(const std::shared_ptr<AppState>& state, const std::string& label, std::string_view what,
                      WindowChange change) {
  if (state->runtime().isMainThread()) return state->windowGate().change(label, change);
  state->runtime().post([weak = std::weak_ptr<AppState>(state), label, what, change = std::move(change)] {
    auto strong = weak.lock();
    if (!strong) return;
    if (auto r = strong->windowGate().change(label, change); !r) reportQueued(label, what, r.error());
  });
  return success();
}

}  // namespace

Result<void> Window::setTitle(std::string title) const {
  return onWindow(state_, label_, "setting the title", SetTitle{std::move(title)});
}

Result<void> Window::setMinSize(std::optional<LogicalSize> size) const {
  if (auto r = checkMinSize(size); !r) return r;
  return onWindow(state_, label_, "setting the minimum size", SetMinSize{size});
}

Result<void> Window::setSize(LogicalSize size) const {
  if (auto r = checkWindowSize(size); !r) return r;
  return onWindow(state_, label_, "setting the size", SetSize{size});
}

Result<void> Window::close() const { return onWindow(state_, label_, "closing", CloseWindow{}); }

}  // namespace webshell
