#include "webshell/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace webshell {
namespace {

using namespace std::string_view_literals;

constexpr std::array kKinds{
    DirectoryKind::Home,      DirectoryKind::Data,     DirectoryKind::LocalData, DirectoryKind::Config,
    DirectoryKind::Cache,     DirectoryKind::Logs,     DirectoryKind::AppData,   DirectoryKind::AppLocalData,
    DirectoryKind::AppConfig, DirectoryKind::AppCache, DirectoryKind::AppLogs,
};
constexpr std::array kNames{
    "home"sv,    "data"sv,         "localData"sv, "config"sv,   "cache"sv,   "logs"sv,
    "appData"sv, "appLocalData"sv, "appConfig"sv, "appCache"sv, "appLogs"sv,
};
static_assert(kKinds.size() == kNames.size());

// The directory without trailing "/"s, keeping a lone one.
std::string trimmed(std::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return std::string(dir);
}

// base + "/" + leaf, with one separator between them.
std::string under(std::string_view base, std::string_view leaf) {
  std::string out = trimmed(base);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out += leaf;
  return out;
}

bool isAbsolute(std::string_view path) { return path.starts_with('/'); }

}  // namespace

std::span<const DirectoryKind> allDirectoryKinds() { return kKinds; }

std::string_view directoryKindName(DirectoryKind kind) { return kNames.at(static_cast<std::size_t>(kind)); }

std::optional<DirectoryKind> directoryKindNamed(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return kKinds[i];
  }
  return std::nullopt;
}

std::optional<std::string> userDatabaseHome() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || !found || !found->pw_dir) return std::nullopt;
    return std::string(found->pw_dir);
  }
}

Result<std::string> homeDirectory(const EnvironmentLookup& environment, const HomeLookup& database) {
  const auto fromEnvironment = environment("HOME");
  if (fromEnvironment && isAbsolute(*fromEnvironment)) return *fromEnvironment;
  const auto fromDatabase = database ? database() : std::nullopt;
  if (fromDatabase && isAbsolute(*fromDatabase)) return *fromDatabase;
  auto shown = [](const std::optional<std::string>& value, std::string_view absent) {
    return value ? "\"" + *value + "\"" : std::string(absent);
  };
  return Error{"no absolute home directory: HOME is " + shown(fromEnvironment, "not set") +
               " and the user database gives " + shown(fromDatabase, "none")};
}

Result<BaseDirectories> xdgBaseDirectories(const EnvironmentLookup& environment, const Result<std::string>& home) {
  std::vector<std::string_view> unset;  // the variables that would need the missing home
  auto pick = [&](std::string_view variable, std::string_view fallback) {
    if (auto value = environment(variable); value && isAbsolute(*value)) return trimmed(*value);
    if (home.ok()) return under(*home, fallback);
    unset.push_back(variable);
    return std::string();
  };
  std::string data = pick("XDG_DATA_HOME", ".local/share");
  BaseDirectories bases{
      .home = home.ok() ? std::optional<std::string>(trimmed(*home)) : std::nullopt,
      .data = data,
      .localData = data,
      .config = pick("XDG_CONFIG_HOME", ".config"),
      .cache = pick("XDG_CACHE_HOME", ".cache"),
      .logs = pick("XDG_STATE_HOME", ".local/state"),
  };
  if (unset.empty()) return bases;
  std::string names;
  for (std::size_t i = 0; i < unset.size(); ++i) {
    if (i > 0) names += i + 1 == unset.size() ? " and " : ", ";
    names += unset[i];
  }
  return Error{home.error().message + ", and " + names +
               (unset.size() == 1 ? " is not an absolute path either" : " are not absolute paths either")};
}

BaseDirectories macosBaseDirectories(std::string_view home) {
  std::string support = under(home, "Library/Application Support");
  return BaseDirectories{
      .home = trimmed(home),
      .data = support,
      .localData = support,
      .config = support,
      .cache = under(home, "Library/Caches"),
      .logs = under(home, "Library/Logs"),
  };
}

Result<void> checkIdentifier(std::string_view identifier) {
  auto refuse = [&](std::string_view why) {
    return Error{"the bundle identifier \"" + std::string(identifier) +
                 "\" cannot name a directory: " + std::string(why)};
  };
  if (identifier.empty()) return Error{"the bundle identifier cannot name a directory: it is empty"};
  if (identifier.find('\0') != std::string_view::npos) {
    return Error{"the bundle identifier cannot name a directory: it contains NUL"};
  }
  if (identifier == "." || identifier == "..") return refuse("it names a base directory or its parent");
  if (identifier.find('/') != std::string_view::npos) return refuse("it contains \"/\"");
  return success();
}

Result<PathService> PathService::create(BaseDirectories bases, std::string_view identifier) {
  if (auto r = checkIdentifier(identifier); !r) return r.error();
  if (bases.home && !isAbsolute(*bases.home)) {
    return Error{"the platform's home directory is not an absolute path: \"" + *bases.home + "\""};
  }
  const std::pair<const std::string*, std::string_view> named[] = {
      {&bases.data, "data"},
      {&bases.localData, "local data"},
      {&bases.config, "configuration"},
      {&bases.cache, "cache"},
      {&bases.logs, "logs"},
  };
  for (const auto& [dir, what] : named) {
    if (!isAbsolute(*dir)) {
      return Error{"the platform's " + std::string(what) + " directory is not an absolute path: \"" + *dir + "\""};
    }
  }
  PathService service;
  service.identifier_ = std::string(identifier);
  service.app_ = BaseDirectories{
      .home = {},
      .data = under(bases.data, identifier),
      .localData = under(bases.localData, identifier),
      .config = under(bases.config, identifier),
      .cache = under(bases.cache, identifier),
      .logs = under(bases.logs, identifier),
  };
  service.bases_ = std::move(bases);
  return service;
}

std::optional<std::string> PathService::directory(DirectoryKind kind) const {
  switch (kind) {
    case DirectoryKind::Home:
      return bases_.home;
    case DirectoryKind::Data:
      return bases_.data;
    case DirectoryKind::LocalData:
      return bases_.localData;
    case DirectoryKind::Config:
      return bases_.config;
    case DirectoryKind::Cache:
      return bases_.cache;
    case DirectoryKind::Logs:
      return bases_.logs;
    case DirectoryKind::AppData:
      return app_.data;
    case DirectoryKind::AppLocalData:
      return app_.localData;
    case DirectoryKind::AppConfig:
      return app_.config;
    case DirectoryKind::AppCache:
      return app_.cache;
    case DirectoryKind::AppLogs:
      return app_.logs;
  }
  return std::nullopt;  // not reached: the switch names every kind
}

}  // namespace webshell
