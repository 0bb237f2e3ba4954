// Any address under the private scheme, against a table with and without the
// page that every miss falls back to.

#include <array>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "webshell/assets.hpp"

namespace {

using webshell::AssetEntry;
using webshell::Bytes;

Bytes bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

constexpr std::string_view kPage = "<!DOCTYPE html><html><body>page</body></html>\n";
constexpr std::string_view kScript = "console.log(1)";
constexpr std::string_view kDocs = "  <!doctype HTML>docs";
constexpr std::string_view kAbout = "about";

const std::array<AssetEntry, 5> kFull{{
    {"/index.html", bytes(kPage)},
    {"/assets/app.js", bytes(kScript)},
    {"/docs/index.html", bytes(kDocs)},
    {"/about.html", bytes(kAbout)},
    {"/\xC3\xA9t\xC3\xA9", bytes(kAbout)},
}};
// Without "/index.html", so misses end in the 500 answer.
const std::array<AssetEntry, 2> kPartial{{
    {"/assets/app.js", bytes(kScript)},
    {"/docs/index.html", bytes(kDocs)},
}};

const webshell::SchemeRoot kRoot{.scheme = "webshell", .host = "localhost", .origin = "webshell://localhost"};

bool pointsInto(Bytes body, const AssetEntry& e) {
  return body.data() == e.content.data() && body.size() == e.content.size();
}

template <std::size_t N>
bool isEntryOf(Bytes body, const std::array<AssetEntry, N>& entries) {
  for (const auto& e : entries) {
    if (pointsInto(body, e)) return true;
  }
  return false;
}

bool same(const webshell::SchemeResponse& a, const webshell::SchemeResponse& b) {
  auto ab = a.bodyBytes();
  auto bb = b.bodyBytes();
  return a.status == b.status && a.contentType == b.contentType && a.allowOrigin == b.allowOrigin &&
         std::string_view(reinterpret_cast<const char*>(ab.data()), ab.size()) ==
             std::string_view(reinterpret_cast<const char*>(bb.data()), bb.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the table and whether the scheme's root goes in front.
  const unsigned char mode = data[0];
  std::string address(fuzz::text(data + 1, size - 1));
  if (mode & 1) address.insert(0, "webshell://localhost/");

  const bool full = (mode & 2) == 0;
  const webshell::WebAssetTable table =
      full ? webshell::WebAssetTable(kFull, {}, {}) : webshell::WebAssetTable(kPartial, {}, {});
  const auto r = webshell::resolveAssetRequest(table, kRoot, address);

  FUZZ_CHECK(r.allowOrigin == kRoot.origin);
  FUZZ_CHECK(!r.contentType.empty());
  if (full) FUZZ_CHECK(r.status == 200);  // the final candidate always exists
  if (r.status == 200) {
    FUZZ_CHECK(full ? isEntryOf(r.body, kFull) : isEntryOf(r.body, kPartial));
  } else {
    FUZZ_CHECK(r.status == 500);
    FUZZ_CHECK(r.contentType == "text/plain");
    FUZZ_CHECK(r.errorBody.starts_with("asset not found: "));
  }

  // A fragment never changes the answer.
  const auto withFragment = webshell::resolveAssetRequest(table, kRoot, address + "#x?y");
  FUZZ_CHECK(same(r, withFragment));
  return 0;
}
