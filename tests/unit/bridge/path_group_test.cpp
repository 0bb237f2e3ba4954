// The path group: paths as text, and its operations' arguments and answers
// over a stand-in runtime's directories.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/groups/builtin_groups.hpp"
#include "core/groups/path_group.hpp"
#include "support/test_runtime.hpp"

namespace webshell {

namespace {

using nlohmann::json;

TEST(PathTextTest, Normalize) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a/b/", "a/b"},
      {"a//b/./c", "a/b/c"},
      {"a/../b", "b"},
      {"a/..", "."},
      {"../a/../..", "../.."},
      {"/..", "/"},
      {"/../a/./b/../c", "/a/c"},
      {"./.hidden/..dots", ".hidden/..dots"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(pathtext::normalize(in), out) << in;
}

TEST(PathTextTest, JoinAndResolve) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(pathtext::join({}), ".");
  EXPECT_EQ(pathtext::join({"", ""}), ".");
  EXPECT_EQ(pathtext::join({"a", "", "b/", "../c"}), "a/c");
  EXPECT_EQ(pathtext::join({"/a", "/b"}), "/a/b");  // an absolute part does not restart
  EXPECT_EQ(pathtext::join({"..", "a"}), "../a");

  const std::vector<std::pair<Parts, std::string>> resolved{
      {{}, "/cwd"},
      {{""}, "/cwd"},
      {{"a", "b/.."}, "/cwd/a"},
      {{"/x", "y"}, "/x/y"},
      {{"/x", "/y", "z"}, "/y/z"},  // from the right, up to the first absolute part
      {{"../../.."}, "/"},
  };
  for (const auto& [parts, out] : resolved) EXPECT_EQ(pathtext::resolve(parts, "/cwd"), out) << json(parts);
}

TEST(PathTextTest, DirnameBasenameExtname) {
  struct Case {
    std::string path, dirname, basename, extname;
  };
  const std::vector<Case> cases{
      {"", ".", "", ""},
      {"/", "/", "", ""},
      {"a", ".", "a", ""},
      {"/a", "/", "a", ""},
      {"//a//b//", "//a", "b", ""},
      {"a/b.txt", "a", "b.txt", ".txt"},
      {"/x/archive.tar.gz", "/x", "archive.tar.gz", ".gz"},
      {"dir/.profile", "dir", ".profile", ""},
      {"..", ".", "..", ""},
      {"a/..b.c", "a", "..b.c", ".c"},
      {"end.", ".", "end.", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathtext::dirname(c.path), c.dirname) << c.path;
    EXPECT_EQ(pathtext::basename(c.path), c.basename) << c.path;
    EXPECT_EQ(pathtext::extname(c.path), c.extname) << c.path;
  }
  EXPECT_EQ(pathtext::basename("/a/b.txt", ".txt"), "b");
  EXPECT_EQ(pathtext::basename("/a/.txt", ".txt"), ".txt");  // never empties the name
  EXPECT_EQ(pathtext::basename("/a/b.txt", ".md"), "b.txt");
}

class PathGroupTest : public ::testing::Test {
 protected:
  Result<json> call(const std::string& operation, json arguments) {
    Result<json> answer = Error{"no answer"};
    pathGroup().serve(PathParts{runtime, identifier},
                      Invocation{.operation = operation,
                                 .arguments = std::move(arguments),
                                 .windowLabel = "main",
                                 .webviewLabel = "main",
                                 .scopes = {}},
                      [&answer](Result<json> r) { answer = std::move(r); });
    return answer;
  }
  json value(const std::string& operation, json arguments) {
    auto r = call(operation, std::move(arguments));
    EXPECT_TRUE(r) << operation << ": " << r.error().message;
    return r ? r.value() : json();
  }
  std::string error(const std::string& operation, json arguments) {
    auto r = call(operation, std::move(arguments));
    EXPECT_FALSE(r) << operation << " answered " << r.value();
    return r ? "" : r.error().message;
  }

  testing::TestRuntime runtime;
  std::string identifier = "com.ferroglen.os";
};

TEST_F(PathGroupTest, ResolvesDirectoriesFromTheRuntimesBasesAndTheIdentifier) {
  EXPECT_EQ(value("resolve_directory", {{"directory", "appData"}}), "/home/tester/.local/share/com.ferroglen.os");
  EXPECT_EQ(value("resolve_directory", {{"directory", "appLogs"}}), "/home/tester/.local/state/com.ferroglen.os");
  EXPECT_EQ(value("resolve_directory", {{"directory", "cache"}}), "/home/tester/.cache");
  EXPECT_EQ(value("resolve_directory", {{"directory", "home"}, {"path", nullptr}}), "/home/tester");
  EXPECT_EQ(value("resolve_directory", {{"directory", "appConfig"}, {"path", "./a//b/../settings.json"}}),
            "/home/tester/.config/com.ferroglen.os/a/settings.json");
  EXPECT_EQ(value("resolve_directory", {{"directory", "appConfig"}, {"path", "x/.."}}),
            "/home/tester/.config/com.ferroglen.os");
  // A user without a home still has the rest.
  runtime.bases.home.reset();
  EXPECT_EQ(error("resolve_directory", {{"directory", "home"}}),
            "Command path:resolve_directory: the user has no home directory");
  EXPECT_EQ(value("resolve_directory", {{"directory", "appData"}}), "/home/tester/.local/share/com.ferroglen.os");
}

TEST_F(PathGroupTest, ResolveDirectoryRefusesBadKindsAndPathsThatLeaveTheDirectory) {
  const std::string kinds =
      "Command path:resolve_directory: \"directory\" must be one of home, data, localData, config, cache, logs, "
      "appData, appLocalData, appConfig, appCache, appLogs";
  EXPECT_EQ(error("resolve_directory", json::object()), kinds);
  EXPECT_EQ(error("resolve_directory", {{"directory", "Downloads"}}), kinds);
  EXPECT_EQ(error("resolve_directory", {{"directory", 3}}), kinds);
  const std::string outside = "Command path:resolve_directory: \"path\" must be relative and stay inside the directory";
  for (const char* path : {"..", "../com.other", "a/../../b", "/etc/passwd"}) {
    EXPECT_EQ(error("resolve_directory", {{"directory", "appData"}, {"path", path}}), outside) << path;
  }
  EXPECT_EQ(error("resolve_directory", {{"directory", "appData"}, {"path", 1}}),
            "Command path:resolve_directory: \"path\" must be a string");
  EXPECT_EQ(error("resolve_directory", {{"directory", "appData"}, {"path", std::string("a\0b", 3)}}),
            "Command path:resolve_directory: \"path\" must not contain NUL");
}

TEST_F(PathGroupTest, AnIdentifierThatCannotNameADirectoryIsTheAnswer) {
  identifier = "..";
  EXPECT_EQ(error("resolve_directory", {{"directory", "appData"}}),
            "the bundle identifier \"..\" cannot name a directory: it names a base directory or its parent");
}

TEST_F(PathGroupTest, TextOperationsAnswerPlainValuesAndRefuseBadArguments) {
  EXPECT_EQ(value("normalize", {{"path", "a/./b/../c/"}}), "a/c");
  EXPECT_EQ(value("join", {{"paths", {"a", "b", "c.txt"}}}), "a/b/c.txt");
  EXPECT_EQ(value("dirname", {{"path", "/a/b"}}), "/a");
  EXPECT_EQ(value("basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}), "b");
  EXPECT_EQ(value("basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}), "b.txt");
  EXPECT_EQ(value("extname", {{"path", "/a/b.txt"}}), ".txt");
  EXPECT_EQ(value("is_absolute", {{"path", "/a"}}), true);
  EXPECT_EQ(value("is_absolute", {{"path", "a"}}), false);
  EXPECT_EQ(value("resolve", {{"paths", {"/x", "y"}}}), "/x/y");
  EXPECT_EQ(value("resolve", {{"paths", {"y"}}}), (std::filesystem::current_path() / "y").string());

  for (const char* op : {"normalize", "dirname", "basename", "extname", "is_absolute"}) {
    EXPECT_EQ(error(op, json::object()), std::string("Command path:") + op + ": \"path\" must be a string");
    EXPECT_EQ(error(op, {{"path", {"a"}}}), std::string("Command path:") + op + ": \"path\" must be a string");
    EXPECT_EQ(error(op, {{"path", std::string("\0", 1)}}),
              std::string("Command path:") + op + ": \"path\" must not contain NUL");
  }
  for (const char* op : {"join", "resolve"}) {
    const std::string list = std::string("Command path:") + op + ": \"paths\" must be a list of strings";
    EXPECT_EQ(error(op, {{"paths", "a"}}), list);
    EXPECT_EQ(error(op, {{"paths", {"a", 2}}}), list);
    EXPECT_EQ(error(op, {{"paths", {std::string("a\0", 2)}}}),
              std::string("Command path:") + op + ": \"paths\" must not contain NUL");
  }
  EXPECT_EQ(error("basename", {{"path", "a"}, {"ext", 1}}), "Command path:basename: \"ext\" must be a string");
}

}  // namespace
}  // namespace webshell
