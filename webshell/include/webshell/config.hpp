#pragma once

/// @file
/// The application's configuration: its windows, where its content comes
/// from, and each facility's settings.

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

/// A path relative to the application's content.
struct RelativeContent {
  std::string path;  ///< relative to the content's root; "index.html" is the root itself
  /// The same path.
  bool operator==(const RelativeContent&) const = default;
};
/// Where a window's content comes from: a path relative to the application's
/// content, or an absolute address.
using ContentAddress = std::variant<RelativeContent, Url>;

/// How a window's title bar is drawn (macOS). Carried in the configuration; no backend applies it yet.
enum class TitleBarStyle { Visible, Transparent, Overlay };
/// A window's light or dark appearance.
enum class Theme { Light, Dark };
/// What the web engine does with a hidden page. Carried in the configuration; no backend applies it yet.
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
/// How scroll bars are drawn. Carried in the configuration; no backend applies it yet.
enum class ScrollBarStyle { Default, FluentOverlay };

/// A colour with its opacity.
struct Rgba {
  std::uint8_t red = 0;    ///< 0 to 255
  std::uint8_t green = 0;  ///< 0 to 255
  std::uint8_t blue = 0;   ///< 0 to 255
  std::uint8_t alpha = 0;  ///< 0 transparent to 255 opaque
  /// The same four values.
  bool operator==(const Rgba&) const = default;
};

/// Keeps a window inside its screen's work area. Carried in the configuration; no backend applies it yet.
struct ScreenConstraint {
  double margin = 0;  ///< logical pixels left free at the edges
};

/// The behaviour switches of a window.
struct WindowSwitches {
  bool resizable = true;                ///< the user can resize it
  bool maximizable = true;              ///< it can be maximized
  bool minimizable = true;              ///< it can be minimized (macOS)
  bool closable = true;                 ///< the user can close it
  bool fullscreen = false;              ///< it starts in full screen
  bool maximized = false;               ///< it starts maximized
  bool visible = true;                  ///< it is shown at creation
  bool focus = true;                    ///< it takes the focus at creation
  bool focusable = true;                ///< it can take the focus at all
  bool decorations = true;              ///< the window manager draws its frame and title bar
  bool shadow = true;                   ///< it casts a shadow (macOS)
  bool transparent = false;             ///< its background is transparent where the page is
  bool alwaysOnTop = false;             ///< it stays above other windows
  bool alwaysOnBottom = false;          ///< it stays below other windows
  bool visibleOnAllWorkspaces = false;  ///< it shows on every workspace
  bool contentProtected = false;        ///< its content is kept from screen capture (macOS)
  bool skipTaskbar = false;             ///< it has no taskbar entry (Linux)
  bool hiddenTitle = false;             ///< its title is not shown in the title bar (macOS)
  bool acceptFirstMouse = false;        ///< carried; not applied yet
  /// Every switch equal.
  bool operator==(const WindowSwitches&) const = default;
};

/// One window of the configuration: created at start-up (unless `create` is
/// off) with one web view of the same label.
struct WindowSpec {
  // Identity and content.
  std::string label = "main";                          ///< its name, for grants, pages and the program
  bool create = true;                                  ///< created at start-up
  ContentAddress url = RelativeContent{"index.html"};  ///< what its web view shows first
  std::string title;                                   ///< its title

  // Geometry, in logical pixels of the inner area.
  LogicalSize size{800, 600};                       ///< its inner size
  std::optional<double> minWidth;                   ///< the smallest inner width, if limited
  std::optional<double> minHeight;                  ///< the smallest inner height, if limited
  std::optional<double> maxWidth;                   ///< the largest inner width, if limited
  std::optional<double> maxHeight;                  ///< the largest inner height, if limited
  std::optional<LogicalPosition> position;          ///< its frame's top-left corner; none: the system places it
  bool center = false;                              ///< centred on its screen's work area, when no position is given
  std::optional<ScreenConstraint> preventOverflow;  ///< carried; not applied yet

  // Behaviour switches.
  WindowSwitches switches{};  ///< its behaviour

  // Styles and optional settings.
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;  ///< carried; not applied yet
  std::optional<Theme> theme;                            ///< carried; not applied yet
  std::optional<LogicalPosition> trafficLightPosition;   ///< carried; not applied yet
  std::optional<std::string> tabbingIdentifier;          ///< carried; not applied yet
  std::optional<std::string> parent;                     ///< carried; not applied yet
  std::optional<nlohmann::json> windowEffects;           ///< carried; not applied yet
  std::optional<Rgba> backgroundColor;                   ///< carried; not applied yet

  // Web-view settings.
  bool dragDropEnabled = true;            ///< carried; not applied yet
  bool incognito = false;                 ///< carried; not applied yet
  bool zoomHotkeysEnabled = false;        ///< carried; not applied yet
  bool browserExtensionsEnabled = false;  ///< carried; not applied yet
  bool useHttpsScheme = false;            ///< carried; not applied yet
  bool javascriptDisabled = false;        ///< the page runs no script (and so cannot use the bridge)
  bool allowLinkPreview = true;           ///< carried; not applied yet
  bool generalAutofill = true;            ///< carried; not applied yet
  std::optional<bool> devtools;           ///< the web inspector; none or false: not in the built application
  std::optional<BackgroundThrottling> backgroundThrottling;         ///< carried; not applied yet
  std::optional<std::string> userAgent;                             ///< the engine's own when none
  std::optional<Url> proxyUrl;                                      ///< carried; not applied yet
  std::optional<std::string> additionalBrowserArgs;                 ///< carried; not applied yet
  std::optional<std::string> dataDirectory;                         ///< carried; not applied yet
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;  ///< carried; not applied yet
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;          ///< carried; not applied yet
  std::optional<std::string> windowClassname;                       ///< carried; not applied yet
};

/// Where web content comes from. The frontend directory is a directory of
/// built files compiled into the program, served under the private scheme; it
/// is never an address.
struct ContentSource {
  std::optional<Url> devAddress;  ///< a development server's address, which is remote content
  std::variant<std::monostate, std::string, Url>
      frontendDir;  ///< the compiled-in directory's name, a web address, or nothing
};

/// A scheme that serves files from disk. Carried in the configuration; no backend applies it yet.
struct AssetProtocol {
  bool enabled = false;                   ///< carried; not applied yet
  std::vector<std::string> allowedPaths;  ///< carried; not applied yet
};

/// Content-security and related settings. Carried in the configuration; no
/// part of the framework applies them yet.
struct SecuritySettings {
  std::optional<std::string> csp;              ///< a content-security policy
  std::optional<std::string> devCsp;           ///< the same for the development server
  bool freezePrototype = false;                ///< freeze Object.prototype in pages
  bool keepServedCspUnmodified = false;        ///< leave served policies as they are
  AssetProtocol assetProtocol;                 ///< the file-serving scheme
  bool isolationLayer = false;                 ///< an isolating frame between page and bridge
  std::vector<std::string> capabilities;       ///< named sets of grants
  std::map<std::string, std::string> headers;  ///< headers added to served files
};

/// What packaging tools read; the running application does not.
struct PackagingSettings {
  std::vector<std::string> icons;        ///< icon files, relative to the application
  std::optional<std::string> publisher;  ///< who publishes it; also in the About panel
  std::optional<std::string> copyright;  ///< its copyright line; also in the About panel
};

/// A facility's settings key mapped to its JSON-like value.
using FacilitySettings = std::map<std::string, nlohmann::json, std::less<>>;

/// The application's configuration.
struct AppConfig {
  std::string productName;          ///< the name windows and menus show
  std::string version;              ///< the version text
  std::string identifier;           ///< the bundle identifier (`org.example.hello`), which names per-user directories
  std::vector<WindowSpec> windows;  ///< the windows, in creation order
  ContentSource content;            ///< where the content comes from
  SecuritySettings security;        ///< content security
  PackagingSettings packaging;      ///< for packaging
  FacilitySettings facilities;      ///< each facility's section, by its name
};

/// The application as a package: what `app:` operations and the About panel
/// show.
struct AppPackageInfo {
  std::string name;         ///< `app:name`
  SemVer version;           ///< `app:version`
  std::string authors;      ///< the About panel's
  std::string description;  ///< a line about it
  std::string packageName;  ///< the package's name
};

}  // namespace webshell
