// The per-user directory layouts of both platforms, from their tables, and
// the identifier's rules.

#include <gtest/gtest.h>

#include <map>

#include "webshell/paths.hpp"

namespace webshell {

namespace {

EnvironmentLookup environmentOf(std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

void expectBases(const BaseDirectories& got, const BaseDirectories& want, const std::string& what) {
  EXPECT_EQ(got.home, want.home) << what;
  EXPECT_EQ(got.data, want.data) << what;
  EXPECT_EQ(got.localData, want.localData) << what;
  EXPECT_EQ(got.config, want.config) << what;
  EXPECT_EQ(got.cache, want.cache) << what;
  EXPECT_EQ(got.logs, want.logs) << what;
}

TEST(PathLayoutTest, XdgFromTheEnvironmentAndHome) {
  struct Case {
    std::string what;
    std::map<std::string, std::string, std::less<>> env;
    std::string home;
    BaseDirectories want;
  };
  const BaseDirectories defaults{.home = "/home/u",
                                 .data = "/home/u/.local/share",
                                 .localData = "/home/u/.local/share",
                                 .config = "/home/u/.config",
                                 .cache = "/home/u/.cache",
                                 .logs = "/home/u/.local/state"};
  const std::vector<Case> cases{
      {"nothing set", {}, "/home/u", defaults},
      {"home with a trailing slash", {}, "/home/u/", defaults},
      {"every variable set",
       {{"XDG_DATA_HOME", "/d/"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_CACHE_HOME", "/k"}, {"XDG_STATE_HOME", "/s"}},
       "/home/u",
       {.home = "/home/u", .data = "/d", .localData = "/d", .config = "/c", .cache = "/k", .logs = "/s"}},
      {"empty and relative values are ignored",
       {{"XDG_DATA_HOME", ""},
        {"XDG_CONFIG_HOME", "rel/config"},
        {"XDG_CACHE_HOME", "./cache"},
        {"XDG_STATE_HOME", "~/state"}},
       "/home/u",
       defaults},
      {"one set, the others default",
       {{"XDG_CACHE_HOME", "/tmp/cache"}},
       "/home/u",
       {.home = "/home/u",
        .data = "/home/u/.local/share",
        .localData = "/home/u/.local/share",
        .config = "/home/u/.config",
        .cache = "/tmp/cache",
        .logs = "/home/u/.local/state"}},
      {"home is the root",
       {},
       "/",
       {.home = "/",
        .data = "/.local/share",
        .localData = "/.local/share",
        .config = "/.config",
        .cache = "/.cache",
        .logs = "/.local/state"}},
  };
  for (const auto& c : cases) {
    auto bases = xdgBaseDirectories(environmentOf(c.env), c.home);
    ASSERT_TRUE(bases) << c.what << ": " << bases.error().message;
    expectBases(*bases, c.want, c.what);
  }
}

TEST(PathLayoutTest, XdgWithoutAHomeNeedsEveryVariable) {
  const Result<std::string> noHome =
      Error{"no absolute home directory: HOME is not set and the user database gives none"};
  const std::map<std::string, std::string, std::less<>> all{
      {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_CACHE_HOME", "/k/"}, {"XDG_STATE_HOME", "/s"}};
  auto bases = xdgBaseDirectories(environmentOf(all), noHome);
  ASSERT_TRUE(bases) << bases.error().message;
  expectBases(*bases,
              {.home = std::nullopt, .data = "/d", .localData = "/d", .config = "/c", .cache = "/k", .logs = "/s"},
              "every variable absolute");
  auto service = PathService::create(*bases, "com.x");
  ASSERT_TRUE(service) << service.error().message;
  EXPECT_EQ(service->directory(DirectoryKind::Home), std::nullopt);
  EXPECT_EQ(service->directory(DirectoryKind::AppCache), "/k/com.x");

  struct Case {
    const char* what;
    std::vector<std::string> missing;  // left out of `all`, or made relative
    bool relative;
    std::string error;
  };
  const std::vector<Case> cases{
      {"one unset", {"XDG_STATE_HOME"}, false, ", and XDG_STATE_HOME is not an absolute path either"},
      {"one relative", {"XDG_CONFIG_HOME"}, true, ", and XDG_CONFIG_HOME is not an absolute path either"},
      {"three unset",
       {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"},
       false,
       ", and XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME are not absolute paths either"},
  };
  for (const auto& c : cases) {
    auto env = all;
    for (const auto& name : c.missing) {
      if (c.relative) {
        env[name] = "relative";
      } else {
        env.erase(name);
      }
    }
    auto refused = xdgBaseDirectories(environmentOf(env), noHome);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error().message, noHome.error().message + c.error) << c.what;
  }
}

TEST(PathLayoutTest, MacosFromHome) {
  const BaseDirectories want{.home = "/Users/u",
                             .data = "/Users/u/Library/Application Support",
                             .localData = "/Users/u/Library/Application Support",
                             .config = "/Users/u/Library/Application Support",
                             .cache = "/Users/u/Library/Caches",
                             .logs = "/Users/u/Library/Logs"};
  expectBases(macosBaseDirectories("/Users/u"), want, "plain home");
  expectBases(macosBaseDirectories("/Users/u/"), want, "home with a trailing slash");
}

TEST(PathServiceTest, NamesEachAppDirectoryAfterTheIdentifierInBothLayouts) {
  struct Case {
    std::string what;
    BaseDirectories bases;
    std::map<DirectoryKind, std::string> want;
  };
  const std::vector<Case> cases{
      {"linux",
       xdgBaseDirectories(environmentOf({{"XDG_STATE_HOME", "/var/state/"}}), std::string("/home/u")).value(),
       {{DirectoryKind::Home, "/home/u"},
        {DirectoryKind::Data, "/home/u/.local/share"},
        {DirectoryKind::Logs, "/var/state"},
        {DirectoryKind::AppData, "/home/u/.local/share/com.ferroglen.os"},
        {DirectoryKind::AppLocalData, "/home/u/.local/share/com.ferroglen.os"},
        {DirectoryKind::AppConfig, "/home/u/.config/com.ferroglen.os"},
        {DirectoryKind::AppCache, "/home/u/.cache/com.ferroglen.os"},
        {DirectoryKind::AppLogs, "/var/state/com.ferroglen.os"}}},
      {"macos",
       macosBaseDirectories("/Users/u"),
       {{DirectoryKind::Config, "/Users/u/Library/Application Support"},
        {DirectoryKind::AppData, "/Users/u/Library/Application Support/com.ferroglen.os"},
        {DirectoryKind::AppLocalData, "/Users/u/Library/Application Support/com.ferroglen.os"},
        {DirectoryKind::AppConfig, "/Users/u/Library/Application Support/com.ferroglen.os"},
        {DirectoryKind::AppCache, "/Users/u/Library/Caches/com.ferroglen.os"},
        {DirectoryKind::AppLogs, "/Users/u/Library/Logs/com.ferroglen.os"}}},
  };
  for (const auto& c : cases) {
    auto service = PathService::create(c.bases, "com.ferroglen.os");
    ASSERT_TRUE(service) << service.error().message;
    EXPECT_EQ(service->identifier(), "com.ferroglen.os");
    for (const auto& [kind, path] : c.want) EXPECT_EQ(service->directory(kind), path) << c.what;
  }
}

TEST(PathServiceTest, RefusesIdentifiersThatLeaveTheirBaseAndBasesThatAreNotAbsolute) {
  const auto bases = macosBaseDirectories("/Users/u");
  const std::vector<std::pair<std::string, std::string>> refused{
      {"", "it is empty"},
      {".", "it names a base directory or its parent"},
      {"..", "it names a base directory or its parent"},
      {"../etc", "it contains \"/\""},
      {"com.x/", "it contains \"/\""},
      {"/com.x", "it contains \"/\""},
      {std::string("com\0x", 5), "it contains NUL"},
  };
  for (const auto& [identifier, why] : refused) {
    auto service = PathService::create(bases, identifier);
    ASSERT_FALSE(service) << identifier;
    EXPECT_TRUE(service.error().message.starts_with("the bundle identifier ")) << service.error().message;
    EXPECT_TRUE(service.error().message.ends_with("cannot name a directory: " + why)) << service.error().message;
  }
  for (const char* fine : {"com.ferroglen.os", "..a", "a..", ".hidden", "x"}) {
    EXPECT_TRUE(PathService::create(bases, fine)) << fine;
  }

  auto relative = bases;
  relative.cache = "Library/Caches";
  auto r = PathService::create(relative, "com.x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the platform's cache directory is not an absolute path: \"Library/Caches\"");
  auto relativeHome = bases;
  relativeHome.home = "Users/u";
  EXPECT_FALSE(PathService::create(relativeHome, "com.x"));
}

TEST(HomeDirectoryTest, HomeUnlessItIsNotAbsoluteThenTheUserDatabase) {
  using Maybe = std::optional<std::string>;
  struct Case {
    const char* what;
    Maybe home, database;
    Maybe want;  // nullopt: refused with `error`
    std::string error = {};
  };
  const std::vector<Case> cases = {
      {"an absolute HOME wins", "/home/h", "/home/db", "/home/h"},
      {"empty HOME", "", "/home/db", "/home/db"},
      {"relative HOME", "rel/home", "/home/db", "/home/db"},
      {"unset HOME", std::nullopt, "/home/db", "/home/db"},
      {"neither absolute", "rel", "also/rel", std::nullopt,
       "no absolute home directory: HOME is \"rel\" and the user database gives \"also/rel\""},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt,
       "no absolute home directory: HOME is not set and the user database gives none"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string, std::less<>> env;
    if (c.home) env["HOME"] = *c.home;
    auto home = homeDirectory(environmentOf(env), [&] { return c.database; });
    if (c.want) {
      ASSERT_TRUE(home) << c.what << ": " << home.error().message;
      EXPECT_EQ(*home, *c.want) << c.what;
    } else {
      ASSERT_FALSE(home) << c.what;
      EXPECT_EQ(home.error().message, c.error) << c.what;
    }
  }
  // This process's user has an entry, with an absolute home.
  auto own = userDatabaseHome();
  ASSERT_TRUE(own.has_value());
  EXPECT_TRUE(own->starts_with('/')) << *own;
}

TEST(PathServiceTest, KindNamesRoundTrip) {
  EXPECT_EQ(allDirectoryKinds().size(), 11u);
  for (auto kind : allDirectoryKinds()) EXPECT_EQ(directoryKindNamed(directoryKindName(kind)), kind);
  EXPECT_EQ(directoryKindName(DirectoryKind::AppLocalData), "appLocalData");
  EXPECT_FALSE(directoryKindNamed("AppData"));
  EXPECT_FALSE(directoryKindNamed(""));
}

}  // namespace
}  // namespace webshell
