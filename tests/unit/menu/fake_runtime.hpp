#pragma once

// A runtime without a display: a queue for an event loop, and a record of
// what the core asked of it.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/runtime.hpp"

namespace webshell::testing {

struct RuntimeRecord {
  std::mutex mutex;
  std::vector<std::string> calls;  // "main <id>", "windows <id>", "help <id>"
  std::optional<Menu> installed;
  std::optional<std::string> failOn;  // a call that starts with this fails
  std::string appName = "Ferroglen OS";
  std::vector<std::thread::id> appNameAskedOn;
};

class FakeRuntime final : public Runtime {
 public:
  explicit FakeRuntime(std::shared_ptr<RuntimeRecord> record)
      : record_(std::move(record)), main_(std::this_thread::get_id()) {}

  static RuntimeFactory factory(std::shared_ptr<RuntimeRecord> record) {
    return [record](const RuntimeOptions&) -> Result<std::unique_ptr<Runtime>> {
      return std::unique_ptr<Runtime>(std::make_unique<FakeRuntime>(record));
    };
  }

  [[nodiscard]] bool isMainThread() const override { return std::this_thread::get_id() == main_; }
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    cv_.notify_one();
  }
  int run() override {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      cv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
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
    quit_ = true;
    status_ = status;
    cv_.notify_one();
  }

  Result<void> createWindow(const WindowCreateParams&) override { return success(); }
  Result<void> setTitle(std::string_view, std::string_view) override { return success(); }
  Result<void> setMinSize(std::string_view, std::optional<LogicalSize>) override { return success(); }
  Result<void> setSize(std::string_view, LogicalSize) override { return success(); }
  Result<void> closeWindow(std::string_view) override { return success(); }

  Result<void> installMenu(const Menu& menu) override {
    auto r = record("main " + menu.id);
    if (r) {
      std::lock_guard lock(record_->mutex);
      record_->installed = menu;
    }
    return r;
  }
  Result<void> setWindowsMenu(const Submenu& s) override { return record("windows " + s.id); }
  Result<void> setHelpMenu(const Submenu& s) override { return record("help " + s.id); }

  [[nodiscard]] std::string runningAppName() const override {
    std::lock_guard lock(record_->mutex);
    record_->appNameAskedOn.push_back(std::this_thread::get_id());
    return record_->appName;
  }

 private:
  Result<void> record(std::string call) {
    std::lock_guard lock(record_->mutex);
    bool fail = record_->failOn && call.starts_with(*record_->failOn);
    record_->calls.push_back(std::move(call));
    if (fail) return Error{"refused"};
    return success();
  }

  std::shared_ptr<RuntimeRecord> record_;
  std::thread::id main_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  int status_ = 0;
};

}  // namespace webshell::testing
