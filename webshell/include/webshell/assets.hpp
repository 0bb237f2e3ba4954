#pragma once

/// @file
/// The compiled-in web files, the private scheme that serves them, and
/// images as raw pixels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/result.hpp"

namespace webshell {

/// Bytes borrowed from elsewhere, usually constant data.
using Bytes = std::span<const std::uint8_t>;

/// What a content-security-policy hash is for: script-src or style-src.
enum class HashKind { Script, Style };

/// A content-security-policy source hash, written as it stands in a directive.
struct ContentHash {
  HashKind kind;           ///< the directive it belongs in
  std::string_view value;  ///< e.g. `'sha256-...'`
};

/// One compiled-in file.
struct AssetEntry {
  std::string_view key;  ///< "/" + path relative to the frontend directory
  Bytes content;         ///< the file's bytes as they were on disk
};

/// The hashes of one page's inline scripts and styles.
struct PageHashes {
  std::string_view key;                 ///< the page's key, as AssetEntry::key
  std::span<const ContentHash> hashes;  ///< its own hashes
};

/// The compiled-in web files. Every span points into constant data generated at
/// build time, so a table is cheap to copy and safe to read from any thread.
class WebAssetTable {
 public:
  constexpr WebAssetTable() = default;  ///< no files
  /// Over generated tables (webshell_embed_assets writes them): the files,
  /// the hashes every page gets, and each page's own.
  constexpr WebAssetTable(std::span<const AssetEntry> entries, std::span<const ContentHash> commonHashes,
                          std::span<const PageHashes> pageHashes)
      : entries_(entries), commonHashes_(commonHashes), pageHashes_(pageHashes) {}

  /// Exact, case-sensitive key match. Never allocates.
  [[nodiscard]] std::optional<Bytes> lookup(std::string_view key) const;

  /// commonHashes followed by the page's own hashes, if it has any.
  [[nodiscard]] std::vector<ContentHash> hashesForPage(std::string_view key) const;

  /// Every file, in the generated order.
  [[nodiscard]] std::span<const AssetEntry> allEntries() const { return entries_; }

  /// Runs once at the event loop's first event, after the configured windows
  /// exist. Compiled-in files need no preparation.
  void setup() const {}

 private:
  std::span<const AssetEntry> entries_;
  std::span<const ContentHash> commonHashes_;
  std::span<const PageHashes> pageHashes_;
};

/// Pixels in red, green, blue, alpha order, rows top to bottom, no padding,
/// borrowed from constant data. make() refuses sizes that do not add up.
class RgbaImage {
 public:
  /// Fails when pixels does not hold width × height × 4 bytes.
  static Result<RgbaImage> make(std::uint32_t width, std::uint32_t height, Bytes pixels);

  /// In pixels.
  [[nodiscard]] std::uint32_t width() const { return width_; }
  /// In pixels.
  [[nodiscard]] std::uint32_t height() const { return height_; }
  /// The pixels, 4 bytes each.
  [[nodiscard]] Bytes pixels() const { return pixels_; }

 private:
  RgbaImage(std::uint32_t w, std::uint32_t h, Bytes p) : width_(w), height_(h), pixels_(p) {}
  std::uint32_t width_;
  std::uint32_t height_;
  Bytes pixels_;
};

/// The root of the private scheme that serves compiled-in content:
/// `"<scheme>://localhost"`. The host is fixed by the resolution rules.
struct SchemeRoot {
  std::string_view scheme;              ///< the private scheme's name
  std::string_view host = "localhost";  ///< fixed by the resolution rules
  /// `"<scheme>://<host>"`; also the window's origin.
  std::string_view origin;
};

/// One header of an answer.
struct HttpHeader {
  std::string_view name;   ///< as it is sent
  std::string_view value;  ///< as it is sent
};

/// The answer to one request under the private scheme, as the backend hands it
/// to the web engine: the status, the headers in order, and the body.
struct SchemeResponse {
  int status = 200;              ///< the HTTP status
  std::string_view contentType;  ///< static text
  std::string_view allowOrigin;  ///< the scheme root's origin
  Bytes body;                    ///< borrowed from the table on success
  std::string errorBody;         ///< owned text of a 500 answer

  /// The body: the table's bytes, or the error's text.
  [[nodiscard]] Bytes bodyBytes() const;
  /// True when the body lives in constant data for the life of the process,
  /// so a backend may hand it to the engine without a copy.
  [[nodiscard]] bool bodyIsStatic() const { return errorBody.empty(); }
  /// Every header the answer carries, "Content-Type" first. The views stay
  /// valid as long as the response and the scheme root do.
  [[nodiscard]] std::array<HttpHeader, 2> headers() const {
    return {{{"Content-Type", contentType}, {"Access-Control-Allow-Origin", allowOrigin}}};
  }
};

/// Resolves a request under the private scheme into its answer. A pure
/// function of the table and the address; on the success path it neither
/// allocates nor copies (paths longer than an internal buffer excepted).
SchemeResponse resolveAssetRequest(const WebAssetTable& table, const SchemeRoot& root, std::string_view address);

/// The media type of a file by its name's suffix; "text/html" when unknown.
std::string_view mimeTypeForPath(std::string_view path);

}  // namespace webshell
