// Where threads meet in the application state: handles moved to other
// threads, shared state registered and looked up concurrently, window
// operations from the main thread and from others, and exit requests.
// These also run under ThreadSanitizer (label tsan).

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <limits>
#include <stdexcept>
#include <thread>

#include "loop_runtime.hpp"
#include "webshell/app.hpp"

namespace webshell {

namespace {

using testing::Journal;
using testing::LoopRuntime;
using testing::WindowCall;

AppContext contextWithWindows(std::initializer_list<const char*> labels) {
  AppContext ctx;
  ctx.packageInfo.name = "Test";
  for (const char* label : labels) {
    ctx.appConfig.windows.push_back(WindowSpec{.label = label, .title = label});
  }
  return ctx;
}

class ExitRecorder final : public Facility {
 public:
  std::atomic<int> calls{0};
  std::atomic<bool> offMain{false};
  [[nodiscard]] std::string_view name() const override { return "recorder"; }
  Result<void> initialize(const AppHandle&, const nlohmann::json&) override { return success(); }
  void onExit(const AppHandle& app) override {
    ++calls;
    if (!app.onMainThread()) offMain = true;
  }
};

struct Built {
  App app;
  std::shared_ptr<Journal> journal;
  ExitRecorder* recorder;
};

Built build(AppContext ctx, SetupHook hook) {
  auto journal = std::make_shared<Journal>();
  auto recorder = std::make_unique<ExitRecorder>();
  ExitRecorder* raw = recorder.get();
  Builder builder;
  builder.runtime(LoopRuntime::factory(journal)).facility(std::move(recorder)).setup(std::move(hook));
  auto app = std::move(builder).build(std::move(ctx));
  if (!app) throw std::runtime_error(app.error().message);
  return {std::move(app.value()), journal, raw};
}

std::vector<WindowCall> callsOf(const std::vector<WindowCall>& calls, std::string_view op) {
  std::vector<WindowCall> out;
  for (const auto& c : calls) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

template <int N>
struct Slot {
  int value = N;
};

TEST(WindowOperations, OnTheMainThreadTakeEffectBeforeReturningAndFailForAWindowThatIsGone) {
  auto built = build(contextWithWindows({"main", "aux"}), [](App& app) -> Result<void> {
    auto main = app.getWebviewWindow("main");
    if (!main) return Error{"no main"};
    EXPECT_FALSE(app.getWebviewWindow("Main").has_value());
    EXPECT_FALSE(app.getWebviewWindow("main ").has_value());
    EXPECT_TRUE(main->setTitle("now").ok());
    auto aux = app.getWebviewWindow("aux");
    EXPECT_TRUE(aux->close().ok());
    // Let the loop destroy it, then use the stale reference.
    app.handle().post([aux = *aux, app = app.handle()] {
      auto r = aux.setTitle("late");
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message, "window not found: aux");
      app.exit(3);
    });
    return success();
  });
  // The set-up hook's title is in the journal before the loop ran anything
  // else: it is the first call after the two creations.
  EXPECT_EQ(built.app.runUntilExit(), 3);
  auto calls = built.journal->snapshot();
  ASSERT_GE(calls.size(), 4U);
  EXPECT_EQ(calls[0].op, "create");
  EXPECT_EQ(calls[1].op, "create");
  EXPECT_EQ(calls[2].op, "title");
  EXPECT_EQ(calls[2].value, "now");
  EXPECT_EQ(calls[3].op, "close");
  EXPECT_TRUE(callsOf(calls, "title").size() == 1) << "the stale window's title reached the toolkit";
  EXPECT_EQ(built.recorder->calls, 1);
}

TEST(WindowOperations, FromOtherThreadsReturnAtOnceAndRunOnTheLoopInEachThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr int kOps = 250;
  auto built = build(contextWithWindows({"main"}), [](App& app) -> Result<void> {
    auto handle = app.handle();
    // While the hook holds the main thread, a queued operation cannot have
    // run when the call returns.
    auto window = *app.getWebviewWindow("main");
    std::thread([window] { EXPECT_TRUE(window.setTitle("queued-while-blocked").ok()); }).join();

    std::thread([handle] {
      std::vector<std::thread> workers;
      std::latch go(kThreads);
      for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([handle, t, &go] {
          auto w = handle.getWebviewWindow("main");
          ASSERT_TRUE(w.has_value());
          go.arrive_and_wait();
          for (int n = 0; n < kOps; ++n) {
            EXPECT_TRUE(w->setTitle(std::to_string(t) + ":" + std::to_string(n)).ok());
            EXPECT_TRUE(w->setSize({static_cast<double>(n + 1), 1}).ok());
          }
        });
      }
      for (auto& w : workers) w.join();
      // Queued behind every operation above.
      handle.exit(0);
    }).detach();
    return success();
  });

  // Every call reached the toolkit on the loop's thread, so none ran in
  // the calling thread.
  EXPECT_EQ(built.app.runUntilExit(), 0);
  auto calls = built.journal->snapshot();
  for (const auto& c : calls) EXPECT_TRUE(c.onMain) << c.op << " " << c.value;

  auto titles = callsOf(calls, "title");
  ASSERT_EQ(titles.size(), 1U + kThreads * kOps);
  EXPECT_EQ(titles[0].value, "queued-while-blocked");
  std::vector<int> next(kThreads, 0);
  for (std::size_t i = 1; i < titles.size(); ++i) {
    auto colon = titles[i].value.find(':');
    int t = std::stoi(titles[i].value.substr(0, colon));
    int n = std::stoi(titles[i].value.substr(colon + 1));
    EXPECT_EQ(n, next[t]) << "thread " << t << " out of order";
    next[t] = n + 1;
  }
  EXPECT_EQ(callsOf(calls, "size").size(), static_cast<std::size_t>(kThreads * kOps));
}

TEST(WindowOperations, QueuedOperationsForAWindowClosedMeanwhileAreDroppedAndReported) {
  auto built = build(contextWithWindows({"main", "aux"}), [](App& app) -> Result<void> {
    auto aux = *app.getWebviewWindow("aux");
    auto handle = app.handle();
    EXPECT_TRUE(aux.close().ok());
    // Queued behind the destruction that close() set off.
    std::thread([aux, handle] {
      EXPECT_TRUE(aux.setTitle("after close").ok());
      EXPECT_TRUE(aux.close().ok());
      handle.post([handle] {
        EXPECT_FALSE(handle.getWebviewWindow("aux").has_value());
        EXPECT_EQ(handle.windowLabels(), std::vector<std::string>{"main"});
        handle.exit(0);
      });
    }).join();
    return success();
  });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(built.app.runUntilExit(), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  auto calls = built.journal->snapshot();
  EXPECT_TRUE(callsOf(calls, "title").empty());
  EXPECT_EQ(callsOf(calls, "close").size(), 1U);
  // The caller was told "queued"; what became of it is not lost.
  EXPECT_NE(err.find("webshell: window aux: setting the title failed: window not found: aux\n"), std::string::npos)
      << err;
}

TEST(WindowOperations, SizesAreCheckedBeforeAnythingIsQueuedOrApplied) {
  auto built = build(contextWithWindows({"main"}), [](App& app) -> Result<void> {
    auto main = *app.getWebviewWindow("main");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto tryAll = [main, nan, inf] {
      for (LogicalSize bad : {LogicalSize{0, 10}, LogicalSize{10, 0.5}, LogicalSize{nan, 10}, LogicalSize{inf, 10}}) {
        EXPECT_EQ(main.setSize(bad).error().message, "invalid window size");
      }
      for (LogicalSize bad : {LogicalSize{-1, 0}, LogicalSize{0, nan}, LogicalSize{inf, 1}}) {
        EXPECT_EQ(main.setMinSize(bad).error().message, "invalid minimum size");
      }
      EXPECT_TRUE(main.setMinSize(LogicalSize{0, 0}).ok());
      EXPECT_TRUE(main.setMinSize(std::nullopt).ok());
    };
    tryAll();
    std::thread(tryAll).join();
    // Behind what the other thread queued.
    app.handle().post([handle = app.handle()] { handle.exit(0); });
    return success();
  });
  EXPECT_EQ(built.app.runUntilExit(), 0);
  auto calls = built.journal->snapshot();
  EXPECT_TRUE(callsOf(calls, "size").empty());
  EXPECT_EQ(callsOf(calls, "min").size(), 4U);
}

TEST(WindowOperations, ClosingTheLastWindowEndsTheLoopWithZeroAndTellsFacilitiesOnce) {
  auto built = build(contextWithWindows({"main"}), [](App& app) -> Result<void> {
    auto main = *app.getWebviewWindow("main");
    std::thread([main] {
      EXPECT_TRUE(main.close().ok());
      EXPECT_TRUE(main.close().ok());
    }).join();
    return success();
  });
  EXPECT_EQ(built.app.runUntilExit(), 0);
  EXPECT_EQ(built.recorder->calls, 1);
  EXPECT_FALSE(built.recorder->offMain);
}

TEST(AppHandle, ExitFromManyThreadsAtOnceEndsOnceWithTheFirstStatusOnTheMainThread) {
  auto built = build(contextWithWindows({"main"}), [](App& app) -> Result<void> {
    auto handle = app.handle();
    std::thread([handle] {
      std::vector<std::thread> threads;
      std::latch go(8);
      for (int i = 0; i < 8; ++i) {
        threads.emplace_back([handle, &go] {
          go.arrive_and_wait();
          handle.exit(7);
        });
      }
      for (auto& t : threads) t.join();
    }).detach();
    return success();
  });
  EXPECT_EQ(built.app.runUntilExit(), 7);
  EXPECT_EQ(built.recorder->calls, 1);
  EXPECT_FALSE(built.recorder->offMain);
}

TEST(AppHandle, SharedStateIsRegisteredOnceAndFoundFromEveryThread) {
  auto built = build(contextWithWindows({}), nullptr);
  const AppHandle handle = built.app.handle();

  auto missing = handle.state<Slot<0>>();
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("was requested before it was registered"), std::string::npos);
  EXPECT_NE(missing.error().message.find("Slot"), std::string::npos) << missing.error().message;

  // Threads race to register the same types and to look them up.
  std::atomic<int> wins1{0}, wins2{0};
  std::vector<std::thread> threads;
  std::latch go(16);
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([handle, i, &go, &wins1, &wins2] {
      AppHandle mine = handle;  // each thread its own copy
      go.arrive_and_wait();
      if (mine.manage(std::make_shared<Slot<1>>(Slot<1>{i}))) ++wins1;
      if (mine.manage(std::make_shared<Slot<2>>(Slot<2>{i}))) ++wins2;
      for (int k = 0; k < 100; ++k) {
        auto s = mine.state<Slot<1>>();
        ASSERT_TRUE(s.ok());
        (void)mine.state<Slot<3>>();
        (void)mine.context().packageInfo.name.size();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wins1, 1);
  EXPECT_EQ(wins2, 1);
  auto a = handle.state<Slot<1>>();
  auto b = handle.state<Slot<1>>();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->get(), b->get());
}

TEST(AppHandle, OutlivesTheAppObjectOnAnotherThread) {
  std::promise<void> released;
  std::thread worker;
  {
    auto built = build(contextWithWindows({}), nullptr);
    ASSERT_TRUE(built.app.handle().manage(std::make_shared<Slot<4>>()));
    worker = std::thread([handle = built.app.handle(), done = released.get_future()]() mutable {
      done.wait();
      auto s = handle.state<Slot<4>>();
      ASSERT_TRUE(s.ok());
      EXPECT_EQ(s.value()->value, 4);
      EXPECT_EQ(handle.context().packageInfo.name, "Test");
    });
  }
  released.set_value();
  worker.join();
}

}  // namespace
}  // namespace webshell
