#include <string>

#include "context/app_context.hpp"

namespace ferroglen {

using webshell::AppConfig;
using webshell::Error;
using webshell::Result;

Result<AppConfig> makeAppConfig(const TextConstants& text) {
  auto devAddress = webshell::Url::parse(text.devAddress);
  if (!devAddress)
    return Error{"development address \"" + std::string(text.devAddress) + "\": " + devAddress.error().message};

  webshell::WindowSpec main{
      .label = std::string(kMainWindow.label),
      .create = true,
      .url = webshell::RelativeContent{"index.html"},
      .title = std::string(kMainWindow.title),
      .size = kMainWindow.size,
      .minWidth = kMainWindow.minSize.width,
      .minHeight = kMainWindow.minSize.height,
  };

  return AppConfig{
      .productName = std::string(kProductName),
      .version = std::string(text.version),
      .identifier = std::string(kIdentifier),
      .windows = {main},
      .content =
          {
              .devAddress = std::move(devAddress.value()),
              .frontendDir = std::string(kFrontendDir),
          },
      .security = {},
      .packaging =
          {
              .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.ico"},
              .publisher = std::nullopt,
              .copyright = std::nullopt,
          },
      .facilities = {{"shell", nlohmann::json{{"open", true}}}},
  };
}

Result<webshell::AppPackageInfo> makePackageInfo(const TextConstants& text) {
  auto version = webshell::SemVer::parse(text.version);
  if (!version) return Error{"package version \"" + std::string(text.version) + "\": " + version.error().message};
  return webshell::AppPackageInfo{
      .name = std::string(kProductName),
      .version = std::move(version.value()),
      .authors = "",
      .description = "",
      .packageName = std::string(kPackageName),
  };
}

}  // namespace ferroglen
