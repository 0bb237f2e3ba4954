#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/geometry.hpp"
#include "webshell/semver.hpp"
#include "webshell/url.hpp"

namespace webshell {

// Where a window's content comes from: a path relative to the application's
// content, or an absolute address.
struct RelativeContent {
  std::string path;
  bool operator==(const RelativeContent&) const = default;
};
using ContentAddress = std::variant<RelativeContent, Url>;

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class Theme { Light, Dark };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Rgba&) const = default;
};

struct ScreenConstraint {
  double margin = 0;
};

// The behaviour switches of a window.
struct WindowSwitches {
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  bool operator==(const WindowSwitches&) const = default;
};

struct WindowSpec {
  // Identity and content.
  std::string label = "main";
  bool create = true;
  ContentAddress url = RelativeContent{"index.html"};
  std::string title;

  // Geometry, in logical pixels of the inner area.
  LogicalSize size{800, 600};
  std::optional<double> minWidth, minHeight;
  std::optional<double> maxWidth, maxHeight;
  std::optional<LogicalPosition> position;
  bool center = false;
  std::optional<ScreenConstraint> preventOverflow;

  // Behaviour switches.
  WindowSwitches switches{};

  // Styles and optional settings.
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<Theme> theme;
  std::optional<LogicalPosition> trafficLightPosition;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> parent;
  std::optional<nlohmann::json> windowEffects;
  std::optional<Rgba> backgroundColor;

  // Web-view settings.
  bool dragDropEnabled = true;
  bool incognito = false;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool generalAutofill = true;
  std::optional<bool> devtools;
  std::optional<BackgroundThrottling> backgroundThrottling;
  std::optional<std::string> userAgent;
  std::optional<Url> proxyUrl;
  std::optional<std::string> additionalBrowserArgs;
  std::optional<std::string> dataDirectory;
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
  std::optional<std::string> windowClassname;
};

// Where web content comes from. The frontend directory is a directory of
// built files compiled into the program, served under the private scheme; it
// is never an address.
struct ContentSource {
  std::optional<Url> devAddress;
  std::variant<std::monostate, std::string, Url> frontendDir;
};

struct AssetProtocol {
  bool enabled = false;
  std::vector<std::string> allowedPaths;
};

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> devCsp;
  bool freezePrototype = false;
  bool keepServedCspUnmodified = false;
  AssetProtocol assetProtocol;
  bool isolationLayer = false;
  std::vector<std::string> capabilities;
  std::map<std::string, std::string> headers;
};

struct PackagingSettings {
  std::vector<std::string> icons;
  std::optional<std::string> publisher;
  std::optional<std::string> copyright;
};

// A facility's settings key mapped to its JSON-like value.
using FacilitySettings = std::map<std::string, nlohmann::json, std::less<>>;

struct AppConfig {
  std::string productName;
  std::string version;
  std::string identifier;
  std::vector<WindowSpec> windows;
  ContentSource content;
  SecuritySettings security;
  PackagingSettings packaging;
  FacilitySettings facilities;
};

struct AppPackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string packageName;
};

}  // namespace webshell
