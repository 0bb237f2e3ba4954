#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "fake_runtime.hpp"
#include "webshell/app.hpp"

namespace webshell {

namespace {

using testing::FakeRuntime;
using testing::RuntimeRecord;

AppContext context(std::optional<std::string> publisher = std::nullopt,
                   std::optional<std::string> copyright = std::nullopt) {
  AppContext ctx;
  ctx.packageInfo.name = "Ferroglen OS";
  ctx.packageInfo.version = SemVer{.major = 0, .minor = 1, .patch = 0, .preRelease = "rc.1", .buildMetadata = ""};
  ctx.appConfig.packaging.publisher = std::move(publisher);
  ctx.appConfig.packaging.copyright = std::move(copyright);
  return ctx;
}

Result<App> build(const std::shared_ptr<RuntimeRecord>& record, AppContext ctx) {
  Builder builder;
  builder.runtime(FakeRuntime::factory(record));
  return std::move(builder).build(std::move(ctx));
}

const StandardItem& item(const Menu& menu, std::size_t submenu, std::size_t index) {
  return std::get<StandardItem>(menu.submenus.at(submenu).items.at(index));
}

TEST(AppMenu, TheBuildInstallsTheDefaultMenuFromPackageInfoConfigAndRunningName) {
  auto record = std::make_shared<RuntimeRecord>();
  record->appName = "  Ferroglen  ";
  auto app = build(record, context("Ferroglen Ltd", "(c) Ferroglen"));
  ASSERT_TRUE(app.ok()) << app.error().message;

  ASSERT_TRUE(record->installed.has_value());
  const Menu& menu = *record->installed;
  EXPECT_EQ(record->calls, (std::vector<std::string>{"main " + menu.id, "windows __app_window_menu__",
                                                     "help __app_help_menu__", "services Services"}));
  EXPECT_EQ(item(menu, 0, 0).text.shown(), "About Ferroglen");
  EXPECT_EQ(item(menu, 0, 7).text.shown(), "Quit Ferroglen");
  const AboutDetails& about = *item(menu, 0, 0).about;
  EXPECT_EQ(about.name, "Ferroglen OS");
  EXPECT_EQ(about.version, "0.1.0");  // without the pre-release
  EXPECT_EQ(about.authors, std::vector<std::string>{"Ferroglen Ltd"});
  EXPECT_EQ(about.copyright, "(c) Ferroglen");
}

TEST(AppMenu, AnInstallFailureFailsTheBuild) {
  auto record = std::make_shared<RuntimeRecord>();
  record->failOn = "windows";
  auto app = build(record, context());
  ASSERT_FALSE(app.ok());
  EXPECT_EQ(app.error().message, "refused");
}

TEST(AppMenu, IsBuiltOnTheMainThreadWhoeverAsks) {
  auto record = std::make_shared<RuntimeRecord>();
  auto app = build(record, context());
  ASSERT_TRUE(app.ok());
  auto handle = app->handle();
  const auto mainId = std::this_thread::get_id();

  // The main thread asks before its loop runs: it must not wait on itself.
  EXPECT_TRUE(buildDefaultMenu(handle).ok());

  // Another thread asks while the loop runs, and waits for the answer.
  std::promise<Result<Menu>> fromWorker;
  std::thread worker([&] {
    fromWorker.set_value(buildDefaultMenu(handle));
    handle.exit(0);
  });
  EXPECT_EQ(app->runUntilExit(), 0);
  worker.join();

  auto menu = fromWorker.get_future().get();
  ASSERT_TRUE(menu.ok()) << menu.error().message;
  EXPECT_EQ(menu->submenus.size(), 6U);
  std::lock_guard lock(record->mutex);
  ASSERT_EQ(record->appNameAskedOn.size(), 3U);  // the build, the main thread, the worker
  for (auto id : record->appNameAskedOn) EXPECT_EQ(id, mainId);
}

}  // namespace
}  // namespace webshell
