#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <thread>

#include "core/menu/menu_registry.hpp"
#include "core/menu/on_main_thread.hpp"
#include "fake_runtime.hpp"

namespace webshell {
namespace {

using testing::FakeRuntime;
using testing::RuntimeRecord;

Menu defaultMenu() {
  auto menu = buildDefaultMenu(DefaultMenuSource{.productName = "Ferroglen OS", .version = "0.1.0"});
  EXPECT_TRUE(menu.ok());
  return std::move(menu.value());
}

TEST(InstallAppMenu, StoresInstallsRegistersSpecialSubmenusAndBecomesCurrent) {
  MenuRegistry registry;
  auto record = std::make_shared<RuntimeRecord>();
  FakeRuntime runtime(record);
  auto menu = defaultMenu();
  const std::string id = menu.id;

  auto installed = installAppMenu(registry, runtime, std::move(menu));
  ASSERT_TRUE(installed.ok());
  EXPECT_EQ(record->calls, (std::vector<std::string>{"main " + id, "windows __app_window_menu__",
                                                     "help __app_help_menu__", "services Services"}));
  EXPECT_EQ(registry.find(id), installed.value());
  EXPECT_EQ(registry.current(), installed.value());
}

TEST(InstallAppMenu, SkipsSpecialSubmenusTheMenuLacks) {
  MenuRegistry registry;
  auto record = std::make_shared<RuntimeRecord>();
  FakeRuntime runtime(record);
  auto file = Submenu::make(MnemonicText("File"), {});
  auto menu = Menu::make({file.value()});
  ASSERT_TRUE(menu.ok());
  ASSERT_TRUE(installAppMenu(registry, runtime, menu.value()).ok());
  EXPECT_EQ(record->calls, std::vector<std::string>{"main " + menu->id});
}

TEST(InstallAppMenu, APlatformFailureIsReportedAndLeavesTheCurrentMenu) {
  for (const char* step : {"main", "windows", "help", "services"}) {
    MenuRegistry registry;
    auto record = std::make_shared<RuntimeRecord>();
    FakeRuntime runtime(record);
    auto before = installAppMenu(registry, runtime, defaultMenu());
    ASSERT_TRUE(before.ok());

    record->failOn = step;
    auto after = installAppMenu(registry, runtime, defaultMenu());
    ASSERT_FALSE(after.ok()) << step;
    EXPECT_EQ(after.error().message, "refused");
    EXPECT_EQ(registry.current(), before.value()) << step;
  }
}

// A stand-in main thread: runs posted work in order until stopped, then drops
// whatever is still queued, as an ending event loop does.
class FakeMainThread {
 public:
  FakeMainThread() : thread_([this] { loop(); }) { ready_.get_future().wait(); }
  ~FakeMainThread() { stop(); }

  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;  // dropped
    queue_.push_back(std::move(work));
    cv_.notify_one();
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      queue_.clear();
      cv_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] bool isCurrent() const { return std::this_thread::get_id() == id_; }
  PostToMainThread poster() {
    return [this](std::function<void()> w) { post(std::move(w)); };
  }

 private:
  void loop() {
    id_ = std::this_thread::get_id();
    ready_.set_value();
    std::unique_lock lock(mutex_);
    while (true) {
      cv_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
      if (stopped_) return;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }
  std::promise<void> ready_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
  std::thread::id id_;
  std::thread thread_;
};

TEST(CallOnMainThread, AnotherThreadWaitsForTheResultBuiltOnTheMainThread) {
  FakeMainThread main;
  auto menu = callOnMainThread<Menu>(main.isCurrent(), main.poster(), [&]() -> Result<Menu> {
    if (!main.isCurrent()) return Error{"built off the main thread"};
    return defaultMenu();
  });
  ASSERT_TRUE(menu.ok()) << menu.error().message;
  EXPECT_EQ(menu->submenus.size(), 6U);
}

TEST(CallOnMainThread, TheMainThreadRunsItsOwnRequestAtOnce) {
  FakeMainThread main;
  std::promise<Result<Menu>> outcome;
  main.post([&] {
    // Posting and waiting here would wait on ourselves.
    outcome.set_value(
        callOnMainThread<Menu>(main.isCurrent(), main.poster(), [] { return buildDefaultMenu(DefaultMenuSource{}); }));
  });
  auto result = outcome.get_future().get();
  EXPECT_TRUE(result.ok());
}

TEST(CallOnMainThread, WorkDroppedByAnEndingLoopGivesAnErrorInsteadOfAHang) {
  FakeMainThread main;
  main.stop();
  auto r = callOnMainThread<int>(false, main.poster(), [] { return Result<int>(1); });
  EXPECT_FALSE(r.ok());
}

TEST(CallOnMainThread, AnExceptionOnTheMainThreadBecomesAnError) {
  FakeMainThread main;
  auto r = callOnMainThread<int>(false, main.poster(), []() -> Result<int> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("boom"), std::string::npos);
}

}  // namespace
}  // namespace webshell
