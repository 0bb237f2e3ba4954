#pragma once

/// @file
/// AppContext: everything an application is built from.

#include <optional>

#include "webshell/assets.hpp"
#include "webshell/config.hpp"
#include "webshell/policy.hpp"

namespace webshell {

/// Everything the application is built from. Assembled once at start-up, then
/// only read, from any thread.
struct AppContext {
  AppConfig appConfig;                         ///< windows, content, security and facilities' settings
  AppPackageInfo packageInfo;                  ///< name and version, as the About panel and `app:` show them
  WebAssetTable webAssets;                     ///< the compiled-in web files (webshell_embed_assets)
  std::optional<RgbaImage> defaultWindowIcon;  ///< every window's icon, and `app:default_window_icon`
  std::optional<RgbaImage> appIcon;            ///< the About panel's icon
  PermissionPolicy permissionPolicy;           ///< what pages may ask for
};

}  // namespace webshell
