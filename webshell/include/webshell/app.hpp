#pragma once

/// @file
/// The application: Builder assembles it, App runs it, AppHandle reaches it
/// from anywhere, Window changes one of its windows, and a Facility adds
/// behaviour of its own.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/bridge.hpp"
#include "webshell/context.hpp"
#include "webshell/events.hpp"
#include "webshell/geometry.hpp"
#include "webshell/groups.hpp"
#include "webshell/paths.hpp"
#include "webshell/result.hpp"

/// The framework: everything an application uses is in this namespace.
namespace webshell {

class AppState;
class App;
class Runtime;

/// A reference to a live window by its label. Operations made on the main
/// thread take effect before they return; from any other thread they are
/// queued to the event loop and return at once.
class Window {
 public:
  /// The window's label, as the configuration and pages name it.
  [[nodiscard]] const std::string& label() const { return label_; }
  /// Sets the title. Fails when the window has gone.
  Result<void> setTitle(std::string title) const;
  /// Sets the smallest inner size, or removes it (nullopt). Fails for a size out
  /// of range, or when the window has gone.
  Result<void> setMinSize(std::optional<LogicalSize> size) const;
  /// Sets the inner size. Fails for a size out of range, or when the window
  /// has gone.
  Result<void> setSize(LogicalSize size) const;
  /// Closes the window, as the user would. Fails when it has gone.
  Result<void> close() const;

 private:
  friend class AppHandle;
  Window(std::shared_ptr<AppState> state, std::string label) : state_(std::move(state)), label_(std::move(label)) {}
  std::shared_ptr<AppState> state_;
  std::string label_;
};

/// A cheap, shareable reference to the running application. Safe to copy and
/// to move to any thread.
class AppHandle {
 public:
  /// Typed shared state, registered once by a facility. Lookups of a type that
  /// was never registered fail with a message that names the type.
  template <class T>
  [[nodiscard]] Result<std::shared_ptr<T>> state() const {
    auto any = lookupState(typeid(T));
    if (!any.ok()) return any.error();
    return std::static_pointer_cast<T>(any.value());
  }
  /// Registers state of type T; false if one was registered already.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return registerState(typeid(T), std::move(value));
  }

  /// What the application was built from.
  [[nodiscard]] const AppContext& context() const;

  /// The window with this exact label, if it holds a web view of the same
  /// label.
  [[nodiscard]] std::optional<Window> getWebviewWindow(std::string_view label) const;
  /// The labels of the live windows.
  [[nodiscard]] std::vector<std::string> windowLabels() const;

  /// Runs work on the main thread, from any thread.
  void post(std::function<void()> work) const;
  /// True on the thread that runs the event loop.
  [[nodiscard]] bool onMainThread() const;

  /// Asks the application to end with this status. Facilities are told, then
  /// the event loop stops.
  void exit(int status) const;

  /// The application's name as the system reports it for the running process.
  [[nodiscard]] std::string runningAppName() const;

  /// Opens an address with the user's default application for it, through the
  /// platform. Main thread; the caller has checked the address.
  Result<void> openAddress(const std::string& address) const;
  /// The application's per-user directories. Fails when the bundle identifier
  /// cannot name a directory.
  [[nodiscard]] Result<PathService> paths() const;

  /// Events and response channels (webshell/events.hpp). Any thread.
  ///
  /// A new response channel for the web view with this label, for the page it
  /// shows (or, before its first page has committed, for that page): it ends
  /// when the web view commits another document. Fails when the web view
  /// holds kMaxChannelsPerWebview already.
  Result<ResponseChannel> openChannel(std::string webviewLabel) const;
  /// The handler runs on the main thread, from the event loop, for every event
  /// of that name that a page emits with event:emit or the process with emit().
  /// Fails for a name that is not an event name.
  Result<ListenerId> listen(std::string event, EventHandler handler) const;
  /// Removes a listener of the process; an id that names none is ignored.
  void unlisten(ListenerId id) const;
  /// To every listener of that name, of pages and of the process. Fails, after
  /// delivering to the rest, when the event did not fit in the queue of some
  /// page listener.
  Result<void> emit(const std::string& event, const nlohmann::json& payload) const;
  /// To the page listeners in the web view with this label only.
  Result<void> emitTo(std::string webviewLabel, const std::string& event, const nlohmann::json& payload) const;

 private:
  friend class App;
  friend class AppState;
  explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
  Result<std::shared_ptr<void>> lookupState(std::type_index type) const;
  bool registerState(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<AppState> state_;
};

/// A unit of extra behaviour registered with the builder, initialised during
/// the build with its own section of the configuration.
class Facility {
 public:
  virtual ~Facility() = default;
  /// The key of its section in the configuration's facility settings.
  [[nodiscard]] virtual std::string_view name() const = 0;
  /// May register shared state. The first failure ends the build.
  virtual Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) = 0;
  /// The operations that web content may ask for, checked by the bridge.
  [[nodiscard]] virtual std::optional<OperationGroup> operations() const { return std::nullopt; }
  /// Main thread. The page that the web view with this label showed has
  /// gone: another document has committed in it, or its window has closed.
  virtual void onPageGone(const AppHandle& /*app*/, const std::string& /*webviewLabel*/) {}
  /// The application is ending.
  virtual void onExit(const AppHandle& /*app*/) {}
};

/// Called once on the main thread after the configured windows exist.
using SetupHook = std::function<Result<void>(App&)>;

struct RuntimeOptions;
/// Makes the platform's runtime, the seam to a backend: a program hands
/// over platformRuntimeFactory() (webshell/backend.hpp).
using RuntimeFactory = std::function<Result<std::unique_ptr<Runtime>>(const RuntimeOptions&)>;

/// The built application. Move-only; run() hands it the main thread.
class App {
 public:
  /// Moves the application; the one moved from is empty.
  App(App&&) noexcept;
  /// Moves the application; the one moved from is empty.
  App& operator=(App&&) noexcept;
  /// Lets go of the application's state.
  ~App();

  /// A handle for other threads and for later.
  [[nodiscard]] AppHandle handle() const;
  /// As AppHandle::getWebviewWindow.
  [[nodiscard]] std::optional<Window> getWebviewWindow(std::string_view label) const {
    return handle().getWebviewWindow(label);
  }

  /// Hands the calling (main) thread to the event loop and ends the process
  /// when the loop ends: status 0 on a normal end.
  [[noreturn]] void run();

  /// As run(), but returns the status instead of ending the process.
  int runUntilExit();

 private:
  friend class Builder;
  friend class AppState;
  explicit App(std::shared_ptr<AppState> state);
  std::shared_ptr<AppState> state_;
};

/// Assembles an application: the backend, facilities, commands of its own, a
/// set-up hook and the bridge's limits, then build() with the context.
class Builder {
 public:
  /// An empty builder: no backend yet, no facility, no command.
  Builder();
  /// Moves the settings; the builder moved from is empty.
  Builder(Builder&&) noexcept;
  /// Moves the settings; the builder moved from is empty.
  Builder& operator=(Builder&&) noexcept;
  /// Lets go of what was registered and not built.
  ~Builder();

  /// Adds a facility; facilities are initialised in the order added.
  Builder& facility(std::unique_ptr<Facility> facility);
  /// The hook that runs once the configured windows exist (one: a later call
  /// replaces it); a failure ends the process with a report.
  Builder& setup(SetupHook hook);
  /// Registers a command of the application's own, which web content sends by
  /// its name (a name without ':'; see bridge.hpp); the invocation's operation
  /// is the command's name. Commands that nobody registered are answered
  /// `"Command <name> not found"`.
  Builder& command(std::string name, OperationHandler handler);
  /// What the bridge takes from pages: the largest message and the bytes a
  /// web view's unanswered messages may hold (webshell/bridge.hpp).
  Builder& bridgeLimits(BridgeLimits limits);
  /// The platform backend; required. A program hands over the one it links
  /// (webshell/backend.hpp), a test one of its own.
  Builder& runtime(RuntimeFactory factory);

  /// Builds the application: state, windowing runtime, default menu, built-in
  /// operation groups, then the facilities in registration order.
  Result<App> build(AppContext context) &&;

 private:
  struct Settings;
  std::unique_ptr<Settings> settings_;
};

}  // namespace webshell
