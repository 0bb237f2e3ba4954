#pragma once

// A runtime without a display whose event loop is a real queue on the thread
// that built the app. It records every window operation with the thread it
// ran on, and destroys a closed window later, from the loop, as a toolkit
// does.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime.hpp"

namespace webshell::testing {

struct WindowCall {
  std::string op;  // "create", "title", "min", "size", "close"
  std::string label;
  std::string value;
  bool onMain = false;
};

struct Journal {
  mutable std::mutex mutex;
  std::vector<WindowCall> calls;

  void add(WindowCall call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  [[nodiscard]] std::vector<WindowCall> snapshot() const {
    std::lock_guard lock(mutex);
    return calls;
  }
};

class LoopRuntime final : public Runtime {
 public:
  LoopRuntime(RuntimeOptions options, std::shared_ptr<Journal> journal)
      : options_(std::move(options)), journal_(std::move(journal)), main_(std::this_thread::get_id()) {}

  static RuntimeFactory factory(std::shared_ptr<Journal> journal) {
    return [journal](const RuntimeOptions& options) -> Result<std::unique_ptr<Runtime>> {
      return std::unique_ptr<Runtime>(std::make_unique<LoopRuntime>(options, journal));
    };
  }

  [[nodiscard]] bool isMainThread() const override { return std::this_thread::get_id() == main_; }

  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    ready_.notify_one();
  }

  int run() override {
    options_.callbacks.onFirstEvent();
    std::unique_lock lock(mutex_);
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

  void quit(int status) override {
    std::lock_guard lock(mutex_);
    if (!quit_) status_ = status;
    quit_ = true;
    ready_.notify_one();
  }

  Result<void> createWindow(const WindowCreateParams& params) override {
    auto r = record("create", params.spec->label, params.startUrl);
    open_.insert(params.spec->label);
    return r;
  }
  Result<void> setTitle(std::string_view label, std::string_view title) override {
    return record("title", label, std::string(title));
  }
  Result<void> setMinSize(std::string_view label, std::optional<LogicalSize> size) override {
    return record("min", label, size ? std::to_string(size->width) : "none");
  }
  Result<void> setSize(std::string_view label, LogicalSize size) override {
    return record("size", label, std::to_string(size.width));
  }
  Result<void> closeWindow(std::string_view label) override {
    auto r = record("close", label, "");
    if (open_.erase(std::string(label)) != 0) {
      post([this, l = std::string(label)] { options_.callbacks.onWindowDestroyed(l); });
    }
    return r;
  }
  Result<void> installMenu(const Menu&) override { return success(); }
  [[nodiscard]] std::string runningAppName() const override { return "loop"; }

 private:
  Result<void> record(std::string op, std::string_view label, std::string value) {
    const bool onMain = isMainThread();
    journal_->add({std::move(op), std::string(label), std::move(value), onMain});
    // The toolkit may only be touched from the loop's thread.
    if (!onMain) return Error{"toolkit call off the main thread"};
    return success();
  }

  RuntimeOptions options_;
  std::shared_ptr<Journal> journal_;
  std::thread::id main_;
  std::set<std::string> open_;  // main thread only
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  int status_ = 0;
};

}  // namespace webshell::testing
