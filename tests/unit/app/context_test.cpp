// What the product's compiled-in context makes the framework do: the window
// it creates and the page that window loads, the addresses it lets a page
// open, the directories it names, and the failures a bad constant causes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "context/app_context.hpp"
#include "core/runtime.hpp"
#include "support/test_runtime.hpp"
#include "webshell/app.hpp"
#include "webshell/shell.hpp"

namespace ferroglen {
namespace {

using webshell::NativeWindowParams;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Keeps what the core asks the platform to create.
class WindowRecorder final : public webshell::testing::TestRuntime {
 public:
  using TestRuntime::TestRuntime;
  webshell::Result<void> createWindow(const NativeWindowParams& params) override {
    created.push_back(params);
    created.back().initScripts = {};  // they live only for the call
    return webshell::success();
  }
  std::vector<NativeWindowParams> created;
};

// The product's context, built into an application and started as far as
// window creation; the set-up hook (which starts the services) is not run.
class ProductApp : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = makeAppContext();
    ASSERT_TRUE(ctx.ok()) << ctx.error().message;
    context = ctx.value();
    webshell::Builder builder;
    builder.runtime(webshell::testing::testRuntimeFactory(&runtime));
    auto built = std::move(builder).build(std::move(ctx.value()));
    ASSERT_TRUE(built.ok()) << built.error().message;
    app.emplace(std::move(built.value()));
    runtime->options.callbacks.onFirstEvent();
  }

  std::optional<webshell::AppContext> context;
  WindowRecorder* runtime = nullptr;
  std::optional<webshell::App> app;
};

TEST_F(ProductApp, CreatesOneWindowWithTheValuesTheSetUpHookSetsAgain) {
  ASSERT_EQ(runtime->created.size(), 1u);
  const auto& w = runtime->created[0];
  EXPECT_EQ(w.label, kMainWindow.label);
  EXPECT_EQ(w.title, kMainWindow.title);
  EXPECT_EQ(w.geometry.size, kMainWindow.size);
  EXPECT_EQ(w.geometry.minSize, kMainWindow.minSize);
  // The hook sets the minimum first: one above the size would change the
  // window it sets the size of.
  EXPECT_LE(kMainWindow.minSize.width, kMainWindow.size.width);
  EXPECT_LE(kMainWindow.minSize.height, kMainWindow.size.height);
  EXPECT_FALSE(w.geometry.maxSize.has_value()) << "no upper limit";
  // The hook finds the window by this label.
  EXPECT_TRUE(app->getWebviewWindow(kMainWindow.label).has_value());

  // The user can resize, maximize, minimize and close it; it opens shown,
  // focused and framed, neither full screen nor maximized.
  const auto& s = w.switches;
  EXPECT_TRUE(s.resizable && s.maximizable && s.minimizable && s.closable);
  EXPECT_TRUE(s.visible && s.focus && s.decorations && s.shadow);
  EXPECT_FALSE(s.fullscreen || s.maximized || s.transparent || s.alwaysOnTop);
  EXPECT_TRUE(w.webview.javascriptEnabled);
  EXPECT_FALSE(w.webview.developerExtras) << "the built program has no inspector";
  ASSERT_TRUE(w.icon.has_value());
  EXPECT_EQ(w.icon->width(), 32u);
}

TEST_F(ProductApp, TheWindowLoadsTheCompiledInPageNeverTheDevelopmentAddress) {
  ASSERT_EQ(runtime->created.size(), 1u);
  const std::string origin = runtime->options.schemeName + "://localhost";
  const auto& start = runtime->created[0].startUrl;
  EXPECT_EQ(start, origin);

  const webshell::SchemeRoot root{.scheme = runtime->options.schemeName, .host = "localhost", .origin = origin};
  auto response = webshell::resolveAssetRequest(context->webAssets, root, start);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.contentType, "text/html");
  auto body = response.bodyBytes();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data()), body.size()), readFile(FRONTEND_INDEX));
}

TEST_F(ProductApp, PerUserDirectoriesAreNamedAfterTheIdentifier) {
  auto paths = app->handle().paths();
  ASSERT_TRUE(paths.ok()) << paths.error().message;
  EXPECT_EQ(paths->directory(webshell::DirectoryKind::AppData),
            runtime->bases.data + "/" + context->appConfig.identifier);
  EXPECT_EQ(paths->directory(webshell::DirectoryKind::AppLogs),
            runtime->bases.logs + "/" + context->appConfig.identifier);
}

TEST(AppContext, ThePageMayOpenOnlyMailTelephoneAndWebAddresses) {
  auto config = makeAppConfig();
  ASSERT_TRUE(config.ok()) << config.error().message;
  auto shell = webshell::parseShellSettings(config->facilities.at(std::string(webshell::kShellFacilityName)));
  ASSERT_TRUE(shell.ok()) << shell.error().message;
  const struct {
    const char* address;
    bool opens;
  } cases[] = {
      {"https://ab", true},   {"http://ab", true},         {"mailto:ab", true}, {"tel:12", true},
      {"https://a", false},   {"mailto:a", false},         {"ftp://ab", false}, {"file:///etc/passwd", false},
      {" https://ab", false}, {"javascript:alert", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell->open.allows(c.address), c.opens) << c.address;
}

TEST(AppContext, PackageInformationAgreesWithTheConfiguration) {
  auto ctx = makeAppContext();
  ASSERT_TRUE(ctx.ok()) << ctx.error().message;
  const auto& info = ctx->packageInfo;
  EXPECT_EQ(info.name, ctx->appConfig.productName);
  EXPECT_EQ(info.version, webshell::SemVer::parse(ctx->appConfig.version).value());
  EXPECT_EQ(info.version, (webshell::SemVer{0, 1, 0, "", ""}));
  EXPECT_TRUE(info.authors.empty() && info.description.empty()) << "About shows no author";
  EXPECT_FALSE(ctx->appConfig.packaging.publisher || ctx->appConfig.packaging.copyright);
  EXPECT_FALSE(ctx->appIcon.has_value());
}

TEST(AppContext, EveryPackagingIconExists) {
  auto config = makeAppConfig();
  ASSERT_TRUE(config.ok()) << config.error().message;
  ASSERT_FALSE(config->packaging.icons.empty());
  for (const auto& icon : config->packaging.icons)
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(APP_DIR) / icon)) << icon;
}

TEST(AppContext, WebTableHoldsTheFrontendPageByteForByte) {
  const auto& table = webAssetTable();
  ASSERT_EQ(table.allEntries().size(), 1u);
  EXPECT_EQ(table.allEntries()[0].key, "/index.html");
  auto content = table.lookup("/index.html");
  ASSERT_TRUE(content.has_value());
  const std::string onDisk = readFile(FRONTEND_INDEX);
  EXPECT_EQ(onDisk.size(), 103u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(content->data()), content->size()), onDisk);
  EXPECT_TRUE(table.hashesForPage("/index.html").empty());
}

TEST(AppContext, WindowIconIsAnOpaqueBlueSquare) {
  auto icon = decodedWindowIcon();
  ASSERT_TRUE(icon.ok()) << icon.error().message;
  EXPECT_EQ(icon->width(), 32u);
  EXPECT_EQ(icon->height(), 32u);
  auto px = icon->pixels();
  ASSERT_EQ(px.size(), 4096u);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    ASSERT_EQ(px[i], 0x3B) << i;
    ASSERT_EQ(px[i + 1], 0x82) << i;
    ASSERT_EQ(px[i + 2], 0xF6) << i;
    ASSERT_EQ(px[i + 3], 0xFF) << i;
  }
}

TEST(AppContext, ABadConstantFailsContextCreation) {
  auto badVersion = makeAppContext({.version = "0.1", .devAddress = kDevAddress});
  ASSERT_FALSE(badVersion.ok());
  EXPECT_NE(badVersion.error().message.find("version"), std::string::npos);
  auto badAddress = makeAppContext({.version = kVersion, .devAddress = "http://localhost:port/"});
  ASSERT_FALSE(badAddress.ok());
  EXPECT_NE(badAddress.error().message.find("development address"), std::string::npos);
}

}  // namespace
}  // namespace ferroglen
