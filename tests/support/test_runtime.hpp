#pragma once

// A runtime without a display, for tests of the core. Its event loop is a
// plain queue owned by the thread that built the app: run() serves it until
// quit(), and drainPosted() runs what is queued at once. Every toolkit call
// succeeds and does nothing; a test's own runtime overrides what it watches.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/runtime.hpp"
#include "webshell/app.hpp"

namespace webshell::testing {

class TestRuntime : public Runtime {
 public:
  explicit TestRuntime(RuntimeOptions opts = {}) : options(std::move(opts)) {}

  [[nodiscard]] bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

  void post(std::function<void()> work) override {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(work));
    ready_.notify_one();
  }

  int run() override {
    std::unique_lock lock(queueMutex_);
    while (!quit_) {
      ready_.wait(lock, [this] { return quit_ || !queue_.empty(); });
      while (!quit_ && !queue_.empty()) {
        auto work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        lock.lock();
      }
    }
    return status_;
  }

  // The first request decides the status, as the core's own exit does.
  void quit(int status) override {
    std::lock_guard lock(queueMutex_);
    if (!quit_) status_ = status;
    quit_ = true;
    ready_.notify_one();
  }

  // Runs queued work on the calling thread, including work that it queues in
  // turn, for at most `rounds` rounds.
  void drainPosted(int rounds = 16) {
    for (int i = 0; i < rounds; ++i) {
      std::deque<std::function<void()>> work;
      {
        std::lock_guard lock(queueMutex_);
        work.swap(queue_);
      }
      if (work.empty()) return;
      for (auto& w : work) w();
    }
  }

  Result<void> createWindow(const NativeWindowParams& /*params*/) override { return success(); }
  Result<void> reloadWebview(std::string_view /*label*/) override { return success(); }

  // A window's state is what a test put in `windows`, as the changes since
  // then left it; a window the test never described is shown and resizable.
  Result<WindowState> windowState(std::string_view label) override {
    auto it = windows.find(label);
    if (it == windows.end()) return WindowState{.visible = true};
    return it->second;
  }
  Result<void> changeWindow(std::string_view label, const WindowChange& change) override {
    changes.emplace_back(std::string(label), change);
    auto it = windows.find(label);
    if (it == windows.end()) it = windows.emplace(std::string(label), WindowState{.visible = true}).first;
    WindowState& w = it->second;
    std::visit(
        [&w](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, SetPosition>) w.outerPosition = c.outer;
          if constexpr (std::is_same_v<C, SetResizable>) w.resizable = c.resizable;
          if constexpr (std::is_same_v<C, SetFullscreen>) w.fullscreen = c.fullscreen;
          if constexpr (std::is_same_v<C, SetMaximized>) w.maximized = c.maximized;
          if constexpr (std::is_same_v<C, SetMinimized>) w.minimized = c.minimized;
          if constexpr (std::is_same_v<C, SetVisible>) w.visible = c.visible;
        },
        change);
    return success();
  }
  // Each print's dialog stays open until the test runs its entry of
  // printDialogs; failPrint makes the next start fail.
  Result<void> printWebview(std::string_view label, std::function<void()> closed) override {
    if (failPrint) return Error{std::exchange(failPrint, std::nullopt).value()};
    printed.emplace_back(label);
    printDialogs.push_back(std::move(closed));
    return success();
  }
  Result<void> installMenu(const Menu& /*menu*/) override { return success(); }
  [[nodiscard]] std::optional<double> placeableCoordinateLimit() const override { return coordinateLimit; }
  [[nodiscard]] std::string runningAppName() const override { return "test"; }
  Result<void> openAddress(const std::string& /*address*/) override { return Error{"no opener in tests"}; }
  [[nodiscard]] BaseDirectories baseDirectories() const override { return bases; }

  RuntimeOptions options;
  std::map<std::string, WindowState, std::less<>> windows;
  std::vector<std::pair<std::string, WindowChange>> changes;
  std::vector<std::string> printed;
  std::vector<std::function<void()>> printDialogs;
  std::optional<std::string> failPrint;
  std::optional<double> coordinateLimit;  // in device pixels
  // What baseDirectories() answers; a test changes it before anything asks.
  BaseDirectories bases{.home = "/home/tester",
                        .data = "/home/tester/.local/share",
                        .localData = "/home/tester/.local/share",
                        .config = "/home/tester/.config",
                        .cache = "/home/tester/.cache",
                        .logs = "/home/tester/.local/state"};

 private:
  std::thread::id mainThread_ = std::this_thread::get_id();
  std::mutex queueMutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  int status_ = 0;
};

// A factory for Builder::runtime that makes a T from the options and the
// arguments given here, and tells the test where it is.
template <class T, class... Args>
RuntimeFactory testRuntimeFactory(T** made, Args... args) {
  return [made, args...](const RuntimeOptions& options) -> Result<std::unique_ptr<Runtime>> {
    auto runtime = std::make_unique<T>(options, args...);
    if (made) *made = runtime.get();
    return std::unique_ptr<Runtime>(std::move(runtime));
  };
}

}  // namespace webshell::testing
