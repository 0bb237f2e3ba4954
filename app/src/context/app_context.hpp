#pragma once

#include <string_view>

#include "webshell/context.hpp"
#include "webshell/result.hpp"

namespace ferroglen {

inline constexpr std::string_view kProductName = "Ferroglen OS";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "com.ferroglen.os";
inline constexpr std::string_view kPackageName = "ferroglen-os";
inline constexpr std::string_view kDevAddress = "http://localhost:3000/";
inline constexpr std::string_view kFrontendDir = "../out";

// The one window. The configuration creates it with these values and
// MainWindowSetup sets them again once it exists.
struct MainWindowValues {
  std::string_view label;
  std::string_view title;
  webshell::LogicalSize size;
  webshell::LogicalSize minSize;
};
inline constexpr MainWindowValues kMainWindow{
    .label = "main",
    .title = kProductName,
    .size = {.width = 1280, .height = 800},
    .minSize = {.width = 1024, .height = 640},
};

// The two values that exist as text and are parsed when the context is built.
struct TextConstants {
  std::string_view version = kVersion;
  std::string_view devAddress = kDevAddress;
};

webshell::Result<webshell::AppConfig> makeAppConfig(const TextConstants& text = {});
webshell::Result<webshell::AppPackageInfo> makePackageInfo(const TextConstants& text = {});

// The whole context: configuration, package information, web files, window
// icon and permission policy.
webshell::Result<webshell::AppContext> makeAppContext(const TextConstants& text = {});

// Generated at build time from the frontend directory and the 32x32 icon.
const webshell::WebAssetTable& webAssetTable();
webshell::Result<webshell::RgbaImage> decodedWindowIcon();

}  // namespace ferroglen
