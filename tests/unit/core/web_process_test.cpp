// A window whose web process ends: reloaded while the ends are spread out,
// given up on when they come quickly one after another, left alone when the
// application asked for the end.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/window/web_process.hpp"
#include "support/test_runtime.hpp"
#include "webshell/app.hpp"

namespace webshell {
namespace {

using Action = WebProcessWatch::Action;
using std::chrono::seconds;

TEST(WebProcessWatch, ReloadsUntilTheProcessEndsQuicklyTooOftenInARow) {
  struct End {
    WebProcessEnd reason;
    seconds at;
    Action expected;
  };
  struct Case {
    const char* name;
    std::vector<End> ends;
  };
  constexpr auto C = WebProcessEnd::Crashed;
  const Case cases[] = {
      {"one crash", {{C, seconds(0), Action::Reload}}},
      {"four quick ends: the fourth gives up, later ones are ignored",
       {{C, seconds(0), Action::Reload},
        {WebProcessEnd::ExceededMemory, seconds(5), Action::Reload},
        {WebProcessEnd::Unknown, seconds(10), Action::Reload},
        {C, seconds(15), Action::GiveUp},
        {C, seconds(500), Action::Ignore}}},
      {"a slow end starts a new run",
       {{C, seconds(0), Action::Reload},
        {C, seconds(10), Action::Reload},
        {C, seconds(20), Action::Reload},
        {C, seconds(50), Action::Reload},  // 30 s after the one before: not quick
        {C, seconds(55), Action::Reload},
        {C, seconds(60), Action::Reload},
        {C, seconds(65), Action::GiveUp}}},
      {"just under the quick limit still counts",
       {{C, seconds(0), Action::Reload},
        {C, seconds(29), Action::Reload},
        {C, seconds(58), Action::Reload},
        {C, seconds(87), Action::GiveUp}}},
      {"ends the application asked for neither reload nor count",
       {{WebProcessEnd::Asked, seconds(0), Action::Ignore},
        {C, seconds(1), Action::Reload},
        {WebProcessEnd::Asked, seconds(2), Action::Ignore},
        {C, seconds(3), Action::Reload},
        {C, seconds(4), Action::Reload},
        {C, seconds(5), Action::GiveUp}}},
  };
  for (const auto& c : cases) {
    WebProcessWatch watch;
    const WebProcessWatch::Clock::time_point start{};
    for (std::size_t i = 0; i < c.ends.size(); ++i) {
      const End& end = c.ends[i];
      EXPECT_EQ(watch.ended(end.reason, start + end.at), end.expected) << c.name << ", end " << i;
    }
  }
}

TEST(WebProcessWatch, ReportsSayWhatEndedAndWhatWasDone) {
  EXPECT_EQ(webProcessReport("main", WebProcessEnd::Crashed, Action::Reload, 1),
            "webshell: the web process of window \"main\" crashed; a reload of the page has been requested");
  EXPECT_EQ(webProcessReport("aux", WebProcessEnd::ExceededMemory, Action::Reload, 2),
            "webshell: the web process of window \"aux\" ran out of memory; a reload of the page has been requested");
  EXPECT_EQ(webProcessReport("main", WebProcessEnd::Unknown, Action::GiveUp, 4),
            "webshell: the web process of window \"main\" ended; it has ended 4 times in a row, each within 30 s of "
            "the one before, so the page is no longer reloaded");
  EXPECT_EQ(webProcessReport("main", WebProcessEnd::Asked, Action::Ignore, 0), "");
}

class ReloadRecorder final : public testing::TestRuntime {
 public:
  using TestRuntime::TestRuntime;
  Result<void> reloadWebview(std::string_view label) override {
    reloads.emplace_back(label);
    if (failReload) return Error{"no engine"};
    return success();
  }
  std::vector<std::string> reloads;
  bool failReload = false;
};

class WebProcessEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    AppContext context;
    context.appConfig.windows = {WindowSpec{.label = "main"}, WindowSpec{.label = "aux"}};
    Builder builder;
    builder.runtime(testing::testRuntimeFactory(&runtime));
    auto built = std::move(builder).build(std::move(context));
    ASSERT_TRUE(built) << built.error().message;
    app.emplace(std::move(built.value()));
    runtime->options.callbacks.onFirstEvent();
  }

  // What the core wrote to standard error for one end.
  std::string end(const std::string& label, WebProcessEnd reason = WebProcessEnd::Crashed) {
    ::testing::internal::CaptureStderr();
    runtime->options.callbacks.onWebProcessTerminated(label, reason);
    return ::testing::internal::GetCapturedStderr();
  }

  ReloadRecorder* runtime = nullptr;
  std::optional<App> app;
};

TEST_F(WebProcessEnds, EachWindowIsReloadedOnItsOwnAndGivenUpOnItsOwn) {
  const std::string reloaded =
      "webshell: the web process of window \"main\" crashed; a reload of the page has been requested\n";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(end("main"), reloaded);
  // The other window's run is its own.
  EXPECT_EQ(end("aux"),
            "webshell: the web process of window \"aux\" crashed; a reload of the page has been requested\n");
  EXPECT_NE(end("main").find("so the page is no longer reloaded"), std::string::npos);
  EXPECT_EQ(end("main"), "");
  EXPECT_EQ(runtime->reloads, (std::vector<std::string>{"main", "main", "main", "aux"}));
}

TEST_F(WebProcessEnds, AnAskedEndOrAWindowThatIsGoneChangesNothing) {
  EXPECT_EQ(end("main", WebProcessEnd::Asked), "");
  EXPECT_EQ(end("nosuch"), "");
  runtime->options.callbacks.onWindowDestroyed("aux");
  EXPECT_EQ(end("aux"), "");
  EXPECT_TRUE(runtime->reloads.empty());
}

TEST_F(WebProcessEnds, AReloadThatFailsIsReportedInsteadOfTheRestart) {
  runtime->failReload = true;
  EXPECT_EQ(end("main"),
            "webshell: the web process of window \"main\" ended and the page could not be reloaded: no engine\n");
}

}  // namespace
}  // namespace webshell
