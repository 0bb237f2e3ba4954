#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "context/app_context.hpp"

namespace ferroglen {
namespace {

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(AppContext, CarriesTheProductsConfiguration) {
  auto ctx = makeAppContext();
  ASSERT_TRUE(ctx.ok()) << ctx.error().message;
  const auto& config = ctx->appConfig;
  EXPECT_EQ(config.productName, "Ferroglen OS");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, "com.ferroglen.os");

  ASSERT_EQ(config.windows.size(), 1u);
  const auto& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(std::get<webshell::RelativeContent>(w.url).path, "index.html");
  EXPECT_EQ(w.title, "Ferroglen OS");
  EXPECT_EQ(w.size, (webshell::LogicalSize{1280, 800}));
  EXPECT_EQ(w.minWidth, 1024);
  EXPECT_EQ(w.minHeight, 640);
  EXPECT_FALSE(w.maxWidth || w.maxHeight || w.position);
  const auto& s = w.switches;
  EXPECT_TRUE(s.resizable && s.maximizable && s.minimizable && s.closable && s.visible && s.focus && s.decorations);
  EXPECT_FALSE(s.fullscreen || s.maximized || s.transparent || s.alwaysOnTop || w.incognito || w.zoomHotkeysEnabled);
  EXPECT_FALSE(w.devtools.has_value());

  ASSERT_TRUE(config.content.devAddress.has_value());
  EXPECT_EQ(config.content.devAddress->toString(), "http://localhost:3000/");
  EXPECT_EQ(std::get<std::string>(config.content.frontendDir), "../out");
  EXPECT_FALSE(config.security.csp.has_value());
  EXPECT_FALSE(config.packaging.publisher || config.packaging.copyright);
  EXPECT_EQ(config.packaging.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
  ASSERT_EQ(config.facilities.size(), 1u);
  EXPECT_EQ(config.facilities.at("shell"), (nlohmann::json{{"open", true}}));

  const auto& info = ctx->packageInfo;
  EXPECT_EQ(info.name, "Ferroglen OS");
  EXPECT_EQ(info.version, (webshell::SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(info.authors, "");
  EXPECT_EQ(info.description, "");
  EXPECT_EQ(info.packageName, "ferroglen-os");
  EXPECT_FALSE(ctx->appIcon.has_value());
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
