#include <gtest/gtest.h>

#include <array>
#include <string>

#include "webshell/assets.hpp"

namespace webshell {
namespace {

constexpr std::string_view kPage = "<!DOCTYPE html><html><head><title>T</title></head><body><h1>T</h1></body></html>\n";
constexpr std::string_view kScript = "console.log(1)";
constexpr std::string_view kDocs = "docs index";

Bytes bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

const SchemeRoot kRoot{.scheme = "webshell", .host = "localhost", .origin = "webshell://localhost"};

std::string bodyOf(const SchemeResponse& r) {
  auto b = r.bodyBytes();
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

TEST(AssetResolution, OnePageTableAnswersEveryAddressWithThePage) {
  const std::array<AssetEntry, 1> entries{{{"/index.html", bytes(kPage)}}};
  const WebAssetTable table(entries, {}, {});
  const char* addresses[] = {
      "webshell://localhost",
      "webshell://localhost/",
      "webshell://localhost/index.html",
      "webshell://localhost/index",
      "webshell://localhost/index.html/",
      "webshell://localhost/index%2Ehtml",
      "webshell://localhost/assets/app.js",
      "webshell://localhost/?q=1#frag",
      "webshell://localhost/INDEX.HTML",
      "webshell://localhost/%",
      "webshell://localhost/%E",
      "webshell://localhost/%zz%",
      "webshell://localhost/%C3%28%80%FF",
      "webshell://localhost/a%00b",
      "webshell://localhost//",
      "index.html",
      "",
      "http://localhost:3000/index.html",
      "webshell:/localhost/index.html",
  };
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    auto r = resolveAssetRequest(table, kRoot, address);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "text/html");
    EXPECT_EQ(r.allowOrigin, "webshell://localhost");
    EXPECT_EQ(bodyOf(r), kPage);
  }
}

TEST(AssetResolution, CandidatesAreTriedInOrder) {
  const std::array<AssetEntry, 4> entries{{
      {"/app.js", bytes(kScript)},
      {"/docs/index.html", bytes(kDocs)},
      {"/index.html", bytes(kPage)},
      {"/über.txt", bytes("umlaut")},
  }};
  const WebAssetTable table(entries, {}, {});
  struct Case {
    const char* address;
    std::string_view body;
    std::string_view type;
  } cases[] = {
      {"webshell://localhost/app.js", kScript, "text/javascript"},
      {"webshell://localhost/app.js?v=2", kScript, "text/javascript"},
      {"webshell://localhost/docs", kDocs, "text/html"},
      {"webshell://localhost/docs/", kDocs, "text/html"},
      {"webshell://localhost/%C3%BCber.txt", "umlaut", "text/plain"},
      {"webshell://localhost/missing", kPage, "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto r = resolveAssetRequest(table, kRoot, c.address);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(bodyOf(r), c.body);
    EXPECT_EQ(r.contentType, c.type);
  }
}

TEST(AssetResolution, ContentThatDeclaresHtmlIsHtmlWhateverItsName) {
  constexpr std::string_view kSniffed = " \t\r\n\f<!doctype HTML><p>x";
  constexpr std::string_view kNotQuite = "<!DOCTYPE htmlx>";
  const std::array<AssetEntry, 3> entries{{
      {"/page.js", bytes(kSniffed)},
      {"/other.js", bytes(kNotQuite)},
      {"/index.html", bytes(kPage)},
  }};
  const WebAssetTable table(entries, {}, {});
  EXPECT_EQ(resolveAssetRequest(table, kRoot, "webshell://localhost/page.js").contentType, "text/html");
  EXPECT_EQ(resolveAssetRequest(table, kRoot, "webshell://localhost/other.js").contentType, "text/javascript");
}

TEST(AssetResolution, MissingPageIsAServerErrorNamingThePath) {
  const std::array<AssetEntry, 1> entries{{{"/app.js", bytes(kScript)}}};
  const WebAssetTable table(entries, {}, {});
  auto r = resolveAssetRequest(table, kRoot, "webshell://localhost/a%20b/?x");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.contentType, "text/plain");
  EXPECT_EQ(r.allowOrigin, "webshell://localhost");
  EXPECT_EQ(bodyOf(r), "asset not found: a b");

  auto root = resolveAssetRequest(table, kRoot, "webshell://localhost");
  EXPECT_EQ(bodyOf(root), "asset not found: index.html");
}

TEST(AssetResolution, HostileAddressesNeverReadOutOfBounds) {
  const std::array<AssetEntry, 1> entries{{{"/index.html", bytes(kPage)}}};
  const WebAssetTable table(entries, {}, {});
  std::string longPath = "webshell://localhost/" + std::string(1 << 20, 'a');
  std::string escapes = "webshell://localhost/";
  for (int i = 0; i < 5000; ++i) escapes += "%F0%9F%98";  // truncated four-byte sequences
  std::string nul("webshell://localhost/\0\0\0", 24);
  for (const std::string& address :
       {longPath, escapes, nul, std::string("%"), std::string("://"), std::string(3, '\xff')}) {
    auto r = resolveAssetRequest(table, kRoot, address);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(bodyOf(r), kPage);
  }
}

TEST(WebAssetTable, LookupIsExactAndHashesAreCommonThenPage) {
  static constexpr std::array<ContentHash, 1> common{{{HashKind::Script, "'sha256-a'"}}};
  static constexpr std::array<ContentHash, 1> own{{{HashKind::Style, "'sha256-b'"}}};
  static constexpr std::array<PageHashes, 1> pages{{{"/index.html", own}}};
  const std::array<AssetEntry, 1> entries{{{"/index.html", bytes(kPage)}}};
  const WebAssetTable table(entries, common, pages);

  ASSERT_TRUE(table.lookup("/index.html").has_value());
  EXPECT_EQ(table.lookup("/index.html")->data(), entries[0].content.data());
  EXPECT_FALSE(table.lookup("/INDEX.html"));
  EXPECT_FALSE(table.lookup("index.html"));

  auto hashes = table.hashesForPage("/index.html");
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[0].value, "'sha256-a'");
  EXPECT_EQ(hashes[1].value, "'sha256-b'");
  EXPECT_EQ(table.hashesForPage("/other.html").size(), 1u);
  EXPECT_EQ(table.allEntries().size(), 1u);
}

}  // namespace
}  // namespace webshell
