#pragma once

// A runtime without a display whose event loop is a real queue on the thread
// that built the app. It records every window operation with the thread it
// ran on, and destroys a closed window later, from the loop, as a toolkit
// does.

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/test_runtime.hpp"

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

class LoopRuntime final : public TestRuntime {
 public:
  LoopRuntime(const RuntimeOptions& options, std::shared_ptr<Journal> journal)
      : TestRuntime(options), journal_(std::move(journal)) {}

  static RuntimeFactory factory(std::shared_ptr<Journal> journal) {
    return testRuntimeFactory<LoopRuntime>(nullptr, std::move(journal));
  }

  int run() override {
    options.callbacks.onFirstEvent();
    return TestRuntime::run();
  }

  Result<void> createWindow(const NativeWindowParams& params) override {
    auto r = record("create", params.label, params.startUrl);
    open_.insert(params.label);
    return r;
  }
  Result<void> changeWindow(std::string_view label, const WindowChange& change) override {
    if (const auto* c = std::get_if<SetTitle>(&change)) return record("title", label, c->title);
    if (const auto* c = std::get_if<SetMinSize>(&change)) {
      return record("min", label, c->size ? std::to_string(c->size->width) : "none");
    }
    if (const auto* c = std::get_if<SetSize>(&change)) return record("size", label, std::to_string(c->size.width));
    if (std::holds_alternative<CloseWindow>(change)) {
      auto r = record("close", label, "");
      if (open_.erase(std::string(label)) != 0) {
        post([this, l = std::string(label)] { options.callbacks.onWindowDestroyed(l); });
      }
      return r;
    }
    return TestRuntime::changeWindow(label, change);
  }
  [[nodiscard]] std::string runningAppName() const override { return "loop"; }

 private:
  Result<void> record(std::string op, std::string_view label, std::string value) {
    const bool onMain = isMainThread();
    journal_->add({std::move(op), std::string(label), std::move(value), onMain});
    // The toolkit may only be touched from the loop's thread.
    if (!onMain) return Error{"toolkit call off the main thread"};
    return success();
  }

  std::shared_ptr<Journal> journal_;
  std::set<std::string> open_;  // main thread only
};

}  // namespace webshell::testing
