#include "context/app_context.hpp"

#include "context/permission_policy.hpp"

namespace ferroglen {

webshell::Result<webshell::AppContext> makeAppContext(const TextConstants& text) {
  auto config = makeAppConfig(text);
  if (!config) return config.error();
  auto info = makePackageInfo(text);
  if (!info) return info.error();
  auto icon = decodedWindowIcon();
  if (!icon) return icon.error();
  return webshell::AppContext{
      .appConfig = std::move(config.value()),
      .packageInfo = std::move(info.value()),
      .webAssets = webAssetTable(),
      .defaultWindowIcon = icon.value(),
      .appIcon = std::nullopt,
      .permissionPolicy = makePermissionPolicy(),
  };
}

}  // namespace ferroglen
