#pragma once

#include <optional>

#include "webshell/assets.hpp"
#include "webshell/config.hpp"
#include "webshell/policy.hpp"

namespace webshell {

// Everything the application is built from. Assembled once at start-up, then
// only read, from any thread.
struct AppContext {
  AppConfig appConfig;
  AppPackageInfo packageInfo;
  WebAssetTable webAssets;
  std::optional<RgbaImage> defaultWindowIcon;
  std::optional<RgbaImage> appIcon;
  PermissionPolicy permissionPolicy;
};

}  // namespace webshell
