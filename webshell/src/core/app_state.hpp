#pragma once

// The application's shared state. Internal to the framework: programs reach it
// through App and AppHandle.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/bridge/bridge_host.hpp"
#include "core/menu/menu_registry.hpp"
#include "core/runtime.hpp"
#include "webshell/app.hpp"
#include "webshell/menu.hpp"

namespace webshell {

struct WindowRecord {
  std::string label;
  std::string webviewLabel;
};

class AppState {
 public:
  explicit AppState(AppContext ctx) : context(std::move(ctx)) {}

  AppHandle handle() { return AppHandle(shared_from_this_()); }

  const AppContext context;
  std::unique_ptr<Runtime> runtime;
  std::string schemeName = "webshell";
  std::string origin;  // "<scheme>://localhost"
  SchemeRoot root;

  std::vector<std::unique_ptr<Facility>> facilities;
  SetupHook setup;
  std::vector<OperationGroup> groups;
  // Decides and carries out every request from web content.
  std::unique_ptr<BridgeHost> bridge;
  MenuRegistry menus;

  std::mutex stateMutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;

  mutable std::mutex windowsMutex;
  std::vector<WindowRecord> windows;

  std::atomic<bool> exiting{false};
  std::weak_ptr<AppState> self;

  // The content address of a window, resolved against the base address.
  [[nodiscard]] std::string startUrlFor(const WindowSpec& windowSpec) const;
  void createConfiguredWindows(App& app);
  void windowDestroyed(const std::string& label);
  void requestExit(int status);
  [[nodiscard]] bool hasWindow(std::string_view label) const;

 private:
  std::shared_ptr<AppState> shared_from_this_() { return self.lock(); }
};

}  // namespace webshell
