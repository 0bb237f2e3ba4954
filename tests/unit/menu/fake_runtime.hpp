#pragma once

// A runtime without a display: a queue for an event loop, and a record of
// what the core asked of it.

#include <memory>
#include <mutex>
#include <thread>

#include "support/test_runtime.hpp"

namespace webshell::testing {

struct RuntimeRecord {
  std::mutex mutex;
  std::vector<std::string> calls;  // "main <id>", "windows <id>", "help <id>", "services <text>"
  std::optional<Menu> installed;
  std::optional<std::string> failOn;  // a call that starts with this fails
  std::string appName = "Ferroglen OS";
  std::vector<std::thread::id> appNameAskedOn;
};

class FakeRuntime final : public TestRuntime {
 public:
  explicit FakeRuntime(std::shared_ptr<RuntimeRecord> record) : record_(std::move(record)) {}
  FakeRuntime(const RuntimeOptions& options, std::shared_ptr<RuntimeRecord> record)
      : TestRuntime(options), record_(std::move(record)) {}

  static RuntimeFactory factory(std::shared_ptr<RuntimeRecord> record) {
    return testRuntimeFactory<FakeRuntime>(nullptr, std::move(record));
  }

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
  Result<void> setServicesMenu(const StandardItem& item) override { return record("services " + item.text.shown()); }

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
};

}  // namespace webshell::testing
