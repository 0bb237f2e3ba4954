#pragma once

/// @file
/// The application's per-user directories. The platform backend names its base
/// directories; the core joins each with the bundle identifier, so that every
/// backend lays the application's files out by the same rule.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "webshell/result.hpp"

namespace webshell {

/// The platform's per-user base directories, all absolute. The two tables
/// below give them without a trailing "/".
struct BaseDirectories {
  /// None when the user has no home that is an absolute path: the others
  /// were then each given without one.
  std::optional<std::string> home;
  /// The application data that may roam.
  std::string data;
  std::string localData;  ///< data that does not roam between machines
  /// Configuration.
  std::string config;
  /// What may be deleted and made again.
  std::string cache;
  /// Logs and other state.
  std::string logs;
};

/// What a directory can be asked for by: a base directory of the platform, or
/// the application's own directory of that kind inside it.
enum class DirectoryKind {
  Home,
  Data,
  LocalData,
  Config,
  Cache,
  Logs,
  AppData,
  AppLocalData,
  AppConfig,
  AppCache,
  AppLogs,
};

/// Every kind, in the order above.
std::span<const DirectoryKind> allDirectoryKinds();
/// "home", "data", "localData", "config", "cache", "logs", "appData",
/// "appLocalData", "appConfig", "appCache", "appLogs".
std::string_view directoryKindName(DirectoryKind kind);
/// The kind with that name (directoryKindName); nullopt for any other text.
std::optional<DirectoryKind> directoryKindNamed(std::string_view name);

/// Reads one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

/// The user database's home directory for the process's user; nullopt when
/// it has no entry or no home.
std::optional<std::string> userDatabaseHome();
/// Looks the home up in the user database (userDatabaseHome, or a test's own).
using HomeLookup = std::function<std::optional<std::string>()>;

/// The user's home: HOME when it is an absolute path, else the user
/// database's when that is. An empty or relative HOME says nothing about where
/// the user's files are; it fails only when neither is absolute.
Result<std::string> homeDirectory(const EnvironmentLookup& environment, const HomeLookup& database = userDatabaseHome);

/// Linux, after the XDG base directory rules: XDG_DATA_HOME (default
/// ~/.local/share) for data and local data, XDG_CONFIG_HOME (~/.config),
/// XDG_CACHE_HOME (~/.cache), and XDG_STATE_HOME (~/.local/state) for logs,
/// the place XDG gives to logs and history. An empty or relative value is
/// ignored, as the rules say. The home (homeDirectory) is needed only for
/// what the variables leave to it: without one, that fails, saying why.
Result<BaseDirectories> xdgBaseDirectories(const EnvironmentLookup& environment, const Result<std::string>& home);

/// macOS, the user's Library folders: Application Support for data, local data
/// and configuration, Caches, and Logs.
BaseDirectories macosBaseDirectories(std::string_view home);

/// Fails unless the identifier can name a directory inside a base directory:
/// not empty, not "." or "..", and without "/" or NUL.
Result<void> checkIdentifier(std::string_view identifier);

/// The directories of one application. Immutable; copy it freely.
class PathService {
 public:
  /// Fails when the identifier could leave its base directory or a base
  /// directory is not absolute; the home may be missing.
  static Result<PathService> create(BaseDirectories bases, std::string_view identifier);

  /// The bundle identifier that names the application's directories.
  [[nodiscard]] const std::string& identifier() const { return identifier_; }
  /// The platform's base directories.
  [[nodiscard]] const BaseDirectories& bases() const { return bases_; }
  /// The base directory of a platform kind, or the application's directory:
  /// the base of that kind joined with the identifier. None only for Home,
  /// when the user has none.
  [[nodiscard]] std::optional<std::string> directory(DirectoryKind kind) const;

 private:
  PathService() = default;
  std::string identifier_;
  BaseDirectories bases_;
  BaseDirectories app_;  ///< home unused
};

}  // namespace webshell
