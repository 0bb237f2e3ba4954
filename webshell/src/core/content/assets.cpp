/*
 * Answers a page's requests for addresses under the application's scheme with entries of an asset
 * table. A request's address is cut down to its path, percent-decoded, repaired to valid UTF-8 and
 * compared with the table's keys, going from the exact name to ever looser ones. The response
 * refers to the entry's bytes without copying them, so the table's content must outlive it; only
 * an error's text is the response's own. The lookup of page hashes and the size check of icon
 * pixels stand apart from that path.
 */
#include "webshell/assets.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace webshell {

// Takes the key exactly as stored, with none of the fallbacks that resolveAssetRequest tries. With
// duplicate keys the first entry wins.
std::optional<Bytes> WebAssetTable::lookup(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.key == key) return entry.content;
  }
  return std::nullopt;
}

// The common hashes come first, then those of every entry with this key, duplicates kept. An
// unknown key gets the common ones alone.
std::vector<ContentHash> WebAssetTable::hashesForPage(std::string_view key) const {
  std::vector<ContentHash> out(commonHashes_.begin(), commonHashes_.end());
  for (const auto& page : pageHashes_) {
    if (page.key == key) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
  }
  return out;
}

Result<RgbaImage> RgbaImage::make(std::uint32_t width, std::uint32_t height, Bytes pixels) {
  // Refused before the size is compared, because a zero side would expect 0 bytes and an empty
  // image would pass.
  if (width == 0 || height == 0) return Error{"invalid icon: width and height must not be zero"};
  const auto expected = static_cast<std::uint64_t>(width) * height * 4;
  if (pixels.size() != expected) {
    return Error{"invalid icon: " + std::to_string(pixels.size()) + " bytes of pixels, expected " +
                 std::to_string(expected) + " for " + std::to_string(width) + "x" + std::to_string(height)};
  }
  return RgbaImage(width, height, pixels);
}

Bytes SchemeResponse::bodyBytes() const {
  if (status == 200) return body;
  // Points into this response's own errorBody, so the result must not be used after the response
  // is changed, moved or destroyed.
  return {reinterpret_cast<const std::uint8_t*>(errorBody.data()), errorBody.size()};
}

namespace {

// Decoded request paths live here. Paths up to the inline capacity (all that
// a page normally asks for) cost no allocation.
class PathBuffer {
 public:
  void push(char c) {
    if (size_ == capacity_) grow();
    data_[size_++] = c;
  }
  void append(std::string_view s) {
    for (char c : s) push(c);
  }
  // The view is good until the next push, which may move the text to a larger block.
  [[nodiscard]] std::string_view view() const { return {data_, size_}; }

 private:
  void grow() {
    std::size_t next = capacity_ * 2;
    auto bigger = std::make_unique<char[]>(next);
    // The copy has to come before heap_ is replaced: from the second growth on, data_ points into
    // the block that the assignment frees.
    std::memcpy(bigger.get(), data_, size_);
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = next;
  }
  // Left uninitialised: only the first size_ bytes are ever read, and
  // clearing 1 KiB per request costs more than the rest of a lookup.
  std::array<char, 1024> inline_;
  std::unique_ptr<char[]> heap_;
  // Points into the object itself until the first growth, so a PathBuffer must stay where it was
  // made.
  char* data_ = inline_.data();
  std::size_t size_ = 0;
  std::size_t capacity_ = inline_.size();
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the UTF-8 validation of `bytes`: each maximal ill-formed sequence
// becomes U+FFFD, as WHATWG's UTF-8 decode does.
void appendUtf8Lossy(PathBuffer& out, std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out.push(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t need = 0;
    // Bounds for the first continuation byte only; later ones may be 0x80 to 0xBF. The narrower
    // bounds below shut out overlong forms (after 0xE0 and 0xF0), surrogates (0xED) and values
    // above U+10FFFF (0xF4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      // No sequence starts with 0x80 to 0xC1 or 0xF5 to 0xFF, so each such byte is replaced on its
      // own.
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t got = 0;
    while (got < need && j < n) {
      unsigned char t = byte(j);
      unsigned char l = got == 0 ? lo : 0x80;
      unsigned char h = got == 0 ? hi : 0xBF;
      if (t < l || t > h) break;
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(bytes.substr(i, j - i));
    } else {
      out.append(kReplacement);
    }
    // The byte that broke a sequence is not consumed but read afresh: E2 82 41 gives one U+FFFD
    // for the first two bytes, then "A".
    i = j;
  }
}

void percentDecodeLossy(PathBuffer& out, std::string_view path) {
  // Decode into raw bytes first, then validate; a decoded byte may complete a
  // sequence started by a literal one.
  PathBuffer raw;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Both digits must be there and valid, otherwise the '%' stays as it is: "%4" and "%zz" pass
    // unchanged. Decoding happens once, so "%2541" becomes "%41" and not "A".
    if (path[i] == '%' && i + 2 < path.size()) {
      int h = hexValue(path[i + 1]);
      int l = hexValue(path[i + 2]);
      if (h >= 0 && l >= 0) {
        raw.push(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    raw.push(path[i]);
  }
  appendUtf8Lossy(out, raw.view());
}

// Whether `key` equals ["/"] + path + suffix, compared piecewise so that no
// candidate string is built.
bool keyMatches(std::string_view key, std::string_view path, std::string_view suffix) {
  // Path "app.js" matches key "/app.js", and so does "/app.js", to which no slash is added. The
  // length test comes first and keeps front() and the substr() calls below in range.
  const bool slash = !path.starts_with('/');
  const std::size_t len = (slash ? 1 : 0) + path.size() + suffix.size();
  if (key.size() != len) return false;
  if (slash) {
    if (key.front() != '/') return false;
    key.remove_prefix(1);
  }
  return key.substr(0, path.size()) == path && key.substr(path.size()) == suffix;
}

// Returns a pointer into the table, to the first match in its order, or null.
const AssetEntry* findCandidate(const WebAssetTable& table, std::string_view path, std::string_view suffix) {
  for (const auto& entry : table.allEntries()) {
    if (keyMatches(entry.key, path, suffix)) return &entry;
  }
  return nullptr;
}

bool startsWithHtmlDoctype(Bytes content) {
  std::size_t i = 0;
  while (i < content.size() &&
         (content[i] == '\t' || content[i] == '\n' || content[i] == '\f' || content[i] == '\r' || content[i] == ' ')) {
    ++i;
  }
  constexpr std::string_view kDoctype = "<!doctype html";
  // One byte more than the doctype is needed, because the byte after it is read below. That byte
  // must be a space or '>', so "<!doctype htmlx" does not count.
  if (content.size() - i < kDoctype.size() + 1) return false;
  for (std::size_t k = 0; k < kDoctype.size(); ++k) {
    char c = static_cast<char>(content[i + k]);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kDoctype[k]) return false;
  }
  const auto next = content[i + kDoctype.size()];
  return next == ' ' || next == '>';
}

}  // namespace

std::string_view mimeTypeForPath(std::string_view path) {
  struct Suffix {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr std::array<Suffix, 20> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".map", "application/json"},
      {".xml", "application/xml"},
  }};
  // Only the last path segment is searched for a dot: "a.b/c" has no suffix, and "x.min.js" has
  // ".js". A missing or unknown suffix gives text/html.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  std::string_view ext = name.substr(dot);
  for (const auto& t : kTypes) {
    // Sizes are compared first because std::equal reads as many characters of the table's suffix
    // as ext has. Only ext's letters are lowered, so the table's suffixes must be in lower case.
    if (ext.size() == t.suffix.size() && std::equal(ext.begin(), ext.end(), t.suffix.begin(), [](char a, char b) {
          if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
          return a == b;
        })) {
      return t.type;
    }
  }
  return "text/html";
}

SchemeResponse resolveAssetRequest(const WebAssetTable& table, const SchemeRoot& root, std::string_view address) {
  // 1. Query and fragment play no part.
  // One pass; find_first_of would search the two-byte set once per byte.
  address = address.substr(0, static_cast<std::size_t>(std::find_if(address.begin(), address.end(),
                                                                    [](char c) { return c == '?' || c == '#'; }) -
                                                       address.begin()));

  // 2. The path follows the scheme's root, "<scheme>://<host>".
  std::string_view path;
  {
    // The 3 is the length of "://". An address that does not start with the root leaves the path
    // empty and is answered like a request for index.html.
    const std::size_t rootLen = root.scheme.size() + 3 + root.host.size();
    if (address.size() >= rootLen && address.substr(0, root.scheme.size()) == root.scheme &&
        address.substr(root.scheme.size(), 3) == "://" &&
        address.substr(root.scheme.size() + 3, root.host.size()) == root.host) {
      path = address.substr(rootLen);
    }
  }

  // 3. One trailing slash goes.
  if (path.ends_with('/')) path.remove_suffix(1);

  // 4. Percent-decoding; ill-formed UTF-8 becomes replacement characters.
  PathBuffer decoded;
  percentDecodeLossy(decoded, path);
  // A view into decoded, which must not be pushed to from here on.
  std::string_view p = decoded.view();

  // 5. The empty path is the page; otherwise one leading slash goes.
  if (p.empty()) {
    p = "index.html";
  } else if (p.starts_with('/')) {
    p.remove_prefix(1);
  }

  // 6. The first hit wins.
  const AssetEntry* hit = findCandidate(table, p, "");
  // "docs/guide" is looked up as "/docs/guide", "/docs/guide.html", "/docs/guide/index.html" and
  // at last "/index.html". That last step answers unknown paths with the main page, so the error
  // below is reached only when the table has no "/index.html".
  if (!hit) hit = findCandidate(table, p, ".html");
  if (!hit) hit = findCandidate(table, p, "/index.html");
  if (!hit) hit = findCandidate(table, "index.html", "");

  SchemeResponse response;
  response.allowOrigin = root.origin;
  if (!hit) {
    response.status = 500;
    response.contentType = "text/plain";
    response.errorBody = "asset not found: ";
    // Copied into the response, since p points into a local buffer or a literal.
    response.errorBody.append(p);
    return response;
  }

  // 7. No content security policy is configured, so nothing is rewritten.
  // 8. Content sniffing first, then the served file's suffix.
  response.contentType =
      startsWithHtmlDoctype(hit->content) ? std::string_view("text/html") : mimeTypeForPath(hit->key);
  response.status = 200;
  response.body = hit->content;
  return response;
}

}  // namespace webshell
