#pragma once

// The application's shared state. Internal to the framework: programs reach it
// through App and AppHandle. Every part that other threads reach owns its
// lock; the rest is set once by the builder before the event loop runs and
// then only read.

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/app/state_registry.hpp"
#include "core/bridge/bridge_host.hpp"
#include "core/menu/menu_registry.hpp"
#include "core/runtime.hpp"
#include "core/state/channels.hpp"
#include "core/state/events.hpp"
#include "core/state/resources.hpp"
#include "core/window/web_process.hpp"
#include "core/window/window_gate.hpp"
#include "core/window/window_registry.hpp"
#include "webshell/app.hpp"

namespace webshell {

class AppState : public std::enable_shared_from_this<AppState> {
 public:
  AppState(AppContext context, std::string schemeName);

  AppHandle handle() { return AppHandle(shared_from_this()); }

  [[nodiscard]] const AppContext& context() const { return context_; }
  [[nodiscard]] const SchemeRoot& root() const { return root_; }
  [[nodiscard]] const std::string& schemeName() const { return schemeName_; }

  // The parts, in the order the builder makes them.
  [[nodiscard]] WindowRegistry& windows() { return windows_; }
  [[nodiscard]] Runtime& runtime() const { return *runtime_; }
  [[nodiscard]] BridgeHost& bridge() const { return *bridge_; }
  [[nodiscard]] EventBus& events() { return events_; }
  [[nodiscard]] ChannelStore& channels() const { return *channels_; }
  [[nodiscard]] ResourceTable& resources() { return resources_; }
  [[nodiscard]] MenuRegistry& menus() { return menus_; }
  // The facilities' own state, by type.
  [[nodiscard]] StateRegistry& facilityStates() { return facilityStates_; }
  // The way to a live window; main thread.
  [[nodiscard]] WindowGate windowGate() { return WindowGate(windows_, *runtime_); }

  // Set by the builder, in its order, before the event loop runs.
  void setRuntime(std::unique_ptr<Runtime> runtime) { runtime_ = std::move(runtime); }
  void setBridge(std::unique_ptr<BridgeHost> bridge) { bridge_ = std::move(bridge); }
  void setSetupHook(SetupHook hook) { setup_ = std::move(hook); }
  std::vector<std::unique_ptr<Facility>>& facilities() { return facilities_; }

  // At the event loop's first event: the configured windows, the content's
  // set-up step, then the set-up hook. Every failure is fatal.
  void start();
  void windowDestroyed(const std::string& label);
  // Main thread. The web view shows a new document: the listeners and
  // channels of the page before it go, and the facilities are told. The
  // first page keeps what the process opened for the web view before it
  // committed.
  void pageCommitted(const std::string& label);
  // Main thread. Reloads the window's page or gives up on it, and says so
  // on standard error.
  void webProcessEnded(const std::string& label, WebProcessEnd reason);
  // The first request decides the status; facilities are told, then the
  // event loop stops.
  void requestExit(int status);

 private:
  Result<void> createWindow(const WindowSpec& windowSpec, const std::vector<std::string>& scripts);
  // Tells the facilities.
  void pageGone(const std::string& label);

  // First, so that it goes last: facility state may outlive everything else.
  StateRegistry facilityStates_;
  const AppContext context_;
  const std::string schemeName_;
  const std::string origin_;  // "<scheme>://localhost"
  const SchemeRoot root_;
  WindowRegistry windows_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<BridgeHost> bridge_;
  EventBus events_;
  // Shared: a ResponseChannel holds its store weakly.
  const std::shared_ptr<ChannelStore> channels_ = std::make_shared<ChannelStore>();
  ResourceTable resources_;
  MenuRegistry menus_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  SetupHook setup_;
  std::map<std::string, WebProcessWatch, std::less<>> webProcesses_;  // main thread
  std::set<std::string, std::less<>> committed_;                      // web views that have shown a page; main thread
  std::atomic<bool> exiting_{false};
};

}  // namespace webshell
