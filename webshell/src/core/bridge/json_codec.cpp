#include "core/bridge/json_codec.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// RapidJSON counts lengths in its own type, 32 bits unless told otherwise;
// a string of 4 GiB must not wrap.
#define RAPIDJSON_NO_SIZETYPEDEFINE
namespace rapidjson {
using SizeType = std::size_t;
}
#include <rapidjson/writer.h>
#include <simdjson.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace webshell::json_codec {

namespace {

// The length of the well-formed UTF-8 sequence that starts at `at` (a byte
// of 0x80 or above), or 0: no overlong forms, no surrogates, nothing above
// U+10FFFF.
inline std::size_t utf8Sequence(const char* at, const char* end) {
  const auto c = static_cast<unsigned char>(*at);
  const auto left = static_cast<std::size_t>(end - at);
  const auto byte = [at](std::size_t k) { return static_cast<unsigned char>(at[k]); };
  const auto follows = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
  if (c < 0xC2 || c > 0xF4) return 0;
  if (c <= 0xDF) return left > 1 && follows(1) ? 2 : 0;
  if (c <= 0xEF) {
    // E0 needs 0xA0 and up next (else overlong), ED below 0xA0 (else a surrogate).
    const unsigned lowest = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned highest = c == 0xED ? 0x9F : 0xBF;
    return left > 2 && byte(1) >= lowest && byte(1) <= highest && follows(2) ? 3 : 0;
  }
  // F0 needs 0x90 and up next (else overlong), F4 below 0x90 (else above U+10FFFF).
  const unsigned lowest = c == 0xF0 ? 0x90 : 0x80;
  const unsigned highest = c == 0xF4 ? 0x8F : 0xBF;
  return left > 3 && byte(1) >= lowest && byte(1) <= highest && follows(2) && follows(3) ? 4 : 0;
}

#if defined(__SSE2__)
// The bytes of the sixteen at `at` that end a run of bytes a string is
// written with as they are: control characters, quotes, backslashes and
// bytes of 0x80 or above.
inline unsigned stopMask(const char* at) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i hits =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                   _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
  return static_cast<unsigned>(_mm_movemask_epi8(hits) | _mm_movemask_epi8(v));
}
#endif

}  // namespace

const char* plainRunEndByWords(const char* from, const char* end) {
  // A byte's top bit in `hits` is set for the first such byte of a word
  // (later ones may be set wrongly by the borrow, and are never looked at).
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto zeroBytes = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  for (; end - from >= 8; from += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, from, sizeof w);
    const std::uint64_t hits = (w & kHighs) | ((w - kOnes * 0x20) & ~w & kHighs) | zeroBytes(w ^ (kOnes * '"')) |
                               zeroBytes(w ^ (kOnes * '\\'));
    if (hits) break;
  }
  for (; from != end; ++from) {
    const auto c = static_cast<unsigned char>(*from);
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) return from;
  }
  return end;
}

const char* plainRunEnd(const char* from, const char* end) {
#if defined(__SSE2__)
  for (; end - from >= 16; from += 16) {
    if (const unsigned mask = stopMask(from)) return from + __builtin_ctz(mask);
  }
#endif
  return plainRunEndByWords(from, end);
}

// RapidJSON puts each character through the stream; left to itself the
// compiler calls for each one.
#if defined(__GNUC__)
#define WEBSHELL_INLINE [[gnu::always_inline]] inline
#else
#define WEBSHELL_INLINE inline
#endif

// The writer's output stream: into the text that is returned. RapidJSON
// puts punctuation, numbers and escapes a character at a time; they gather
// here and go into the text in runs, as do short runs of plain bytes.
// The names are RapidJSON's stream interface.
// NOLINTBEGIN(readability-identifier-naming)
class TextOut {
 public:
  using Ch = char;
  explicit TextOut(std::string& text) : text_(text) {}
  WEBSHELL_INLINE void Put(char c) {
    if (used_ == kGathered) Flush();
    gathered_[used_++] = c;
  }
  void Flush() {
    text_.append(gathered_.data(), used_);
    used_ = 0;
  }
  void append(const char* from, std::size_t n) {
    if (n <= kGathered - used_) {
      std::memcpy(gathered_.data() + used_, from, n);
      used_ += n;
      return;
    }
    Flush();
    // A long run gets room for what follows it too, so that the closing
    // quote does not double a text that is all one string.
    if (text_.capacity() - text_.size() < n) text_.reserve(text_.size() + n + n / 16 + 64);
    text_.append(from, n);
  }

  // A string's bytes between its quotes: runs of plain bytes in one go, each
  // byte that ends one escaped, UTF-8 checked on the way. False, with
  // nothing of it written, when the string is not UTF-8.
  bool string(const char* at, const char* end) {
    // Most names and many values are short and plain: copied a byte at a
    // time as each is looked at, in one pass.
    if (const auto n = static_cast<std::size_t>(end - at); n < 16 && n <= kGathered - used_) {
      char* out = gathered_.data() + used_;
      const char* p = at;
      while (p != end && !kStops[static_cast<unsigned char>(*p)]) *out++ = *p++;
      if (p == end) {
        used_ += n;
        return true;
      }
    }
    const std::size_t mark = text_.size() + used_;
    const char* run = at;
    // One byte that ends a run: escaped, or the start of a UTF-8 sequence
    // checked. Where the next run starts, or null.
    const auto stop = [&](const char* p) -> const char* {
      const auto c = static_cast<unsigned char>(*p);
      if (c >= 0x80) {
        const std::size_t n = utf8Sequence(p, end);
        return n ? p + n : nullptr;
      }
      append(run, static_cast<std::size_t>(p - run));
      escape(c);
      return run = p + 1;
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time, each byte that ends a run taken from the
    // block's mask rather than scanned for again.
    for (;;) {
      unsigned mask = 0;
      while (end - at >= 16 && !(mask = stopMask(at))) at += 16;
      if (!mask) break;
      const char* block = at;
      at = block + 16;
      while (mask) {
        const char* next = stop(block + __builtin_ctz(mask));
        if (!next) return rollBack(mark);
        if (next >= at) {
          at = next;
          break;
        }
        mask &= ~0U << (next - block);
      }
    }
#endif
    while ((at = plainRunEnd(at, end)) != end) {
      if (!(at = stop(at))) return rollBack(mark);
    }
    append(run, static_cast<std::size_t>(end - run));
    return true;
  }

  // What nlohmann writes between the quotes for text that is not UTF-8.
  void replaced(const char* from, const char* end) {
    const std::string text =
        nlohmann::json(std::string(from, end)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    append(text.data() + 1, text.size() - 2);
  }

  // A quote, a backslash or a control character, as RapidJSON 1.1.0 escapes
  // it: a letter where JSON has one, else \u00XX in capitals.
  void escape(unsigned char c) {
    char letter = 'u';
    switch (c) {
      case '\b':
        letter = 'b';
        break;
      case '\t':
        letter = 't';
        break;
      case '\n':
        letter = 'n';
        break;
      case '\f':
        letter = 'f';
        break;
      case '\r':
        letter = 'r';
        break;
      case '"':
      case '\\':
        letter = static_cast<char>(c);
        break;
      default:
        break;
    }
    if (kGathered - used_ < 6) Flush();
    gathered_[used_++] = '\\';
    gathered_[used_++] = letter;
    if (letter == 'u') {
      constexpr const char* kHex = "0123456789ABCDEF";
      gathered_[used_++] = '0';
      gathered_[used_++] = '0';
      gathered_[used_++] = kHex[c >> 4];
      gathered_[used_++] = kHex[c & 0xF];
    }
  }

 private:
  bool rollBack(std::size_t mark) {
    Flush();
    text_.resize(mark);
    return false;
  }

  static constexpr std::size_t kGathered = 256;
  // The bytes that end a run of plain ones, as plainRunEnd finds them.
  static constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> stops{};
    for (std::size_t c = 0; c < 256; ++c) stops[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    return stops;
  }();
  std::string& text_;
  std::array<char, kGathered> gathered_{};
  std::size_t used_ = 0;
};
// What RapidJSON's writer asks of a stream beyond Put, found by lookup in
// the stream's namespace.
inline void PutReserve(TextOut& /*out*/, std::size_t /*count*/) {}
WEBSHELL_INLINE void PutUnsafe(TextOut& out, char c) { out.Put(c); }
// NOLINTEND(readability-identifier-naming)

}  // namespace webshell::json_codec

namespace rapidjson {

// RapidJSON copies a string a character at a time but for its SIMD scan,
// which 1.1.0 has only for its own string buffer, only on x86, and which
// lets the control characters 0x1A to 0x1F through unescaped; it takes each
// escaped character through its own loop; and it trusts that the text is
// UTF-8. Here the whole string is written by the stream, checked as it is
// copied; one that is not UTF-8 is written as nlohmann writes it, with
// replacement characters, between the quotes RapidJSON puts.
template <>
inline bool Writer<webshell::json_codec::TextOut>::ScanWriteUnescapedString(  // NOLINT(readability-identifier-naming)
    StringStream& is, size_t length) {
  const char* end = is.head_ + length;
  if (!os_->string(is.src_, end)) os_->replaced(is.src_, end);
  is.src_ = end;
  return false;
}

}  // namespace rapidjson

namespace webshell::json_codec {
namespace {

// What the parser and the spare texts keep for good; beyond it, only while
// the texts stay that large.
constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;
// Text memory larger than this is never kept.
constexpr std::size_t kMaxKept = std::size_t{128} << 20;
// A string read this long takes spare memory, and is taken back.
constexpr std::size_t kSpareString = std::size_t{128} << 10;

static_assert(kReadPadding >= simdjson::SIMDJSON_PADDING);

using nlohmann::json;

// ---- Spare text memory ------------------------------------------------------

// The memory of large strings and answers that this thread is done with,
// for the next ones of their size: glibc gives a large block back to the
// system when it is freed, and faulting it in again costs about 0.65 ms a
// MiB here, more than reading or writing it. At most two blocks, none above
// kMaxKept; one above kKeptCapacity goes once an answer of half its size or
// less is written.
class Spares {
 public:
  // The smallest kept block that holds `size` bytes, or a new one.
  std::string take(std::size_t size) {
    std::string* best = nullptr;
    for (auto& k : kept_) {
      if (k.capacity() >= size && (!best || k.capacity() < best->capacity())) best = &k;
    }
    std::string text = best ? std::exchange(*best, std::string()) : std::string();
    text.clear();
    text.reserve(size);
    return text;
  }
  std::string takeLargest() {
    std::string* best = &kept_[0];
    for (auto& k : kept_) {
      if (k.capacity() > best->capacity()) best = &k;
    }
    std::string text = std::exchange(*best, std::string());
    text.clear();
    return text;
  }
  void give(std::string text) {
    if (!keeps(text.capacity(), text.size())) return;
    std::string* smallest = &kept_[0];
    for (auto& k : kept_) {
      if (k.capacity() < smallest->capacity()) smallest = &k;
    }
    if (text.capacity() > smallest->capacity()) *smallest = std::move(text);
  }
  // After an answer of `used` bytes: what is far larger goes.
  void trim(std::size_t used) {
    for (auto& k : kept_) {
      if (!keeps(k.capacity(), used)) k = std::string();
    }
  }

 private:
  static bool keeps(std::size_t capacity, std::size_t used) {
    return capacity <= kMaxKept && (capacity <= kKeptCapacity || used > capacity / 2);
  }
  std::array<std::string, 2> kept_;
};

// Plain values, so that they stay usable while the thread's objects are
// destroyed (a text may be written then); the spares are freed at the
// thread's end.
thread_local Spares* spares = nullptr;
thread_local bool sparesGone = false;
// Strings the reader took spare memory for since the last takeBack.
thread_local std::size_t sparesLent = 0;

struct SparesRelease {
  SparesRelease() = default;
  SparesRelease(const SparesRelease&) = delete;
  SparesRelease& operator=(const SparesRelease&) = delete;
  ~SparesRelease() {
    delete spares;
    spares = nullptr;
    sparesGone = true;
  }
};

Spares* threadSpares() {
  if (sparesGone) return nullptr;
  if (!spares) {
    thread_local SparesRelease release;
    spares = new Spares();
  }
  return spares;
}

json::string_t stringOf(std::string_view text) {
  if (text.size() < kSpareString) return json::string_t(text);
  Spares* kept = threadSpares();
  if (!kept) return json::string_t(text);
  json::string_t out = kept->take(text.size());
  out.assign(text);
  ++sparesLent;
  return out;
}

// ---- Reading: simdjson first -------------------------------------------------

// One parser a thread, reused: its buffers are allocated and first written
// once, not for every text. They grow to fit the largest text; a text no
// larger than kKeptCapacity after a larger one gets a new parser of that size
// again, so that one large message does not keep its memory for good.

simdjson::dom::parser* parserFor(std::size_t size, std::size_t depth) {
  thread_local std::unique_ptr<simdjson::dom::parser> parser;
  if (!parser || parser->max_depth() != depth || (size <= kKeptCapacity && parser->capacity() > kKeptCapacity)) {
    parser = std::make_unique<simdjson::dom::parser>();
    if (parser->allocate(std::max(size, kKeptCapacity / 16), depth)) parser.reset();
  }
  return parser.get();
}

// What simdjson refuses goes to nlohmann, which takes a few texts simdjson
// does not (a byte-order mark, integers beyond 64 bits) and says why for the
// rest; so does a value the two would read differently.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

  // False when the text is for nlohmann to decide.
  bool build(simdjson::dom::element element, json& out) { return put(element, out, 0); }
  [[nodiscard]] bool sawZeroInteger() const { return sawZero_; }

 private:
  bool put(simdjson::dom::element element, json& out, std::size_t depth) {
    using simdjson::dom::element_type;
    switch (element.type()) {
      case element_type::OBJECT: {
        if (depth == maxDepth_) return false;
        simdjson::dom::object object;
        if (element.get_object().get(object)) return false;
        out = json::object();
        auto& members = *out.get_ptr<json::object_t*>();
        for (auto field : object) {
          // The last of a repeated name wins, as nlohmann keeps it.
          auto it = members.try_emplace(members.end(), std::string(field.key));
          if (!put(field.value, it->second, depth + 1)) return false;
        }
        return true;
      }
      case element_type::ARRAY: {
        if (depth == maxDepth_) return false;
        simdjson::dom::array array;
        if (element.get_array().get(array)) return false;
        out = json::array();
        auto& items = *out.get_ptr<json::array_t*>();
        items.reserve(array.size());
        for (auto item : array) {
          if (!put(item, items.emplace_back(), depth + 1)) return false;
        }
        return true;
      }
      case element_type::STRING: {
        std::string_view text;
        if (element.get_string().get(text)) return false;
        out = stringOf(text);
        return true;
      }
      case element_type::INT64: {
        std::int64_t v = 0;
        if (element.get_int64().get(v)) return false;
        // nlohmann reads an integer without a sign as unsigned.
        if (v >= 0) {
          sawZero_ = sawZero_ || v == 0;
          out = static_cast<json::number_unsigned_t>(v);
        } else {
          out = static_cast<json::number_integer_t>(v);
        }
        return true;
      }
      case element_type::UINT64: {
        std::uint64_t v = 0;
        if (element.get_uint64().get(v)) return false;
        out = static_cast<json::number_unsigned_t>(v);
        return true;
      }
      case element_type::DOUBLE: {
        double v = 0;
        if (element.get_double().get(v)) return false;
        out = v;
        return true;
      }
      case element_type::BOOL: {
        bool v = false;
        if (element.get_bool().get(v)) return false;
        out = v;
        return true;
      }
      case element_type::NULL_VALUE:
        out = nullptr;
        return true;
    }
    return false;  // a kind of value this reader does not know
  }

  std::size_t maxDepth_;
  bool sawZero_ = false;
};

// Whether the text may hold the integer -0, which nlohmann reads as signed
// and simdjson as the same zero as 0. Inside a string counts too: the text
// then goes to nlohmann, which is only slower.
bool mayHoldMinusZero(std::string_view text) {
  for (std::size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 1)) {
    const char next = at + 2 < text.size() ? text[at + 2] : ' ';
    if (next != '.' && next != 'e' && next != 'E' && (next < '0' || next > '9')) return true;
  }
  return false;
}

std::optional<json> readFast(ReadInput in, std::size_t maxDepth) {
  // Two levels more than the limit, so that simdjson stops a deep text early
  // and never one within it (its count includes the value inside the deepest
  // container); the builder holds the limit exactly.
  const std::size_t depth = maxDepth + 2;
  simdjson::dom::parser* parser = parserFor(in.text.size(), depth);
  if (!parser) return std::nullopt;
  simdjson::dom::element root;
  const bool inPlace = in.readableAfter >= kReadPadding;
  Spares* kept = inPlace || in.text.size() < kSpareString ? nullptr : threadSpares();
  if (kept) {
    // A long text without room after it (the engine's own bytes) is copied
    // into spare memory rather than into the parser's buffer, which would
    // keep a third block of its size for as long as messages stay that
    // large; the copy goes back to the spares once parsed (the value's
    // strings are in the parser's own buffer), for the value's long string.
    std::string padded = kept->take(in.text.size() + kReadPadding);
    padded.assign(in.text);
    const bool parsed = !parser->parse(padded.data(), padded.size(), false).get(root);
    kept->give(std::move(padded));
    if (!parsed) return std::nullopt;
  } else if (parser->parse(in.text.data(), in.text.size(), !inPlace).get(root)) {
    return std::nullopt;
  }

  TreeBuilder builder(maxDepth);
  json value;
  if (!builder.build(root, value)) return std::nullopt;
  if (builder.sawZeroInteger() && mayHoldMinusZero(in.text)) return std::nullopt;
  return value;
}

// ---- Reading: nlohmann decides what simdjson did not take -----------------------

std::string atByte(std::string_view what, std::size_t byte) {
  return std::string(what) + " (at byte " + std::to_string(byte) + ")";
}

// Why a text the parser refused was wrong, when it was not only its JSON:
// not well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF) or nested deeper than the limit, whichever comes first. The
// parser's own error would quote the input back. Run only after a refusal:
// a text the parser takes is well-formed UTF-8 already.
std::optional<std::string> prescan(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8Sequence(text.data() + i, text.data() + text.size());
      if (n == 0) return atByte("not valid UTF-8", i);
      escaped = false;
      i += n;
      continue;
    }
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return "nested deeper than " + std::to_string(maxDepth) + " levels";
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    ++i;
  }
  return std::nullopt;
}

// Builds the value as nlohmann's parser reads it, refusing at the first
// level beyond the limit so that a deep text costs no more than the limit.
// Long strings are taken from the parser's buffer rather than copied.
// The member names are the library's SAX interface.
// NOLINTBEGIN(readability-identifier-naming)
class ValueBuilder {  // NOLINT(bugprone-exception-escape): built before the parse's try
 public:
  explicit ValueBuilder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

  json root;
  bool tooDeep = false;
  std::optional<std::size_t> errorByte;

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(json::number_integer_t v) { return put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v); }
  bool number_float(json::number_float_t v, const json::string_t& /*text*/) { return put(v); }
  bool string(json::string_t& v) { return v.size() >= kTakeFrom ? put(std::move(v)) : put(v); }
  bool binary(json::binary_t& /*v*/) { return false; }  // not in JSON text
  bool start_object(std::size_t /*count*/) { return open(json::value_t::object); }
  bool start_array(std::size_t /*count*/) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& k) {
    member_ = &(*stack_.back()->get_ptr<json::object_t*>())[k];
    return true;
  }
  template <typename Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& e) {
    if constexpr (std::is_same_v<Exception, json::parse_error>) errorByte = e.byte;
    return false;
  }

 private:
  static constexpr std::size_t kTakeFrom = 256;

  template <typename V>
  json* place(V&& v) {
    if (stack_.empty()) {
      root = json(std::forward<V>(v));
      return &root;
    }
    if (json* parent = stack_.back(); parent->is_array()) {
      auto& items = *parent->get_ptr<json::array_t*>();
      items.emplace_back(std::forward<V>(v));
      return &items.back();
    }
    *member_ = json(std::forward<V>(v));
    return member_;
  }
  template <typename V>
  bool put(V&& v) {
    place(std::forward<V>(v));
    return true;
  }
  bool open(json::value_t type) {
    if (stack_.size() == maxDepth_) {
      tooDeep = true;
      return false;
    }
    stack_.push_back(place(type));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::size_t maxDepth_;
  std::vector<json*> stack_;
  json* member_ = nullptr;
};
// NOLINTEND(readability-identifier-naming)

Result<json> readSlow(std::string_view text, std::size_t maxDepth) {
  ValueBuilder builder(maxDepth);
  bool parsed = false;
  try {
    parsed = json::sax_parse(text.data(), text.data() + text.size(), &builder);
  } catch (const json::exception&) {
    parsed = false;
  }
  // nlohmann's lexer takes a NUL byte for the end of the text; whatever
  // follows one is not JSON, so the text is refused where the NUL stands.
  if (parsed) {
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
      parsed = false;
      builder.errorByte = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()) + 1;
    }
  }
  if (!parsed) {
    if (auto bad = prescan(text, maxDepth)) return Error{std::move(*bad)};
    if (builder.tooDeep) return Error{"nested deeper than " + std::to_string(maxDepth) + " levels"};
    if (builder.errorByte) return Error{atByte("not valid JSON", *builder.errorByte)};
    return Error{"not valid JSON"};
  }
  return std::move(builder.root);
}

// ---- Writing ------------------------------------------------------------------

// Whether the text is well-formed UTF-8. Not simdjson's validator: the
// writer runs on any thread, also while a program's static objects are
// destroyed at its end, simdjson's implementations among them. Runs of ASCII
// are passed over sixteen or eight bytes at a time.
bool isUtf8(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* at = begin;
  while (at != end) {
#if defined(__SSE2__)
    for (; end - at >= 16; at += 16) {
      if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))) != 0) break;
    }
#endif
    for (; end - at >= 8; at += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, at, sizeof w);
      if ((w & 0x8080808080808080ULL) != 0) break;
    }
    while (at != end && static_cast<unsigned char>(*at) < 0x80) ++at;
    if (at == end) return true;
    const std::size_t n = utf8Sequence(at, end);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

template <typename Writer>
class TextWriter {
 public:
  explicit TextWriter(Writer& writer) : writer_(writer) {}

  void put(const json& value) {
    switch (value.type()) {
      case json::value_t::object:
        writer_.StartObject();
        for (const auto& [name, member] : *value.get_ptr<const json::object_t*>()) {
          string(name);
          put(member);
        }
        writer_.EndObject();
        return;
      case json::value_t::array:
        writer_.StartArray();
        for (const auto& item : *value.get_ptr<const json::array_t*>()) put(item);
        writer_.EndArray();
        return;
      case json::value_t::string:
        string(*value.get_ptr<const json::string_t*>());
        return;
      case json::value_t::boolean:
        writer_.Bool(value.get<bool>());
        return;
      case json::value_t::number_integer:
        writer_.Int64(value.get<json::number_integer_t>());
        return;
      case json::value_t::number_unsigned:
        writer_.Uint64(value.get<json::number_unsigned_t>());
        return;
      case json::value_t::number_float: {
        // As nlohmann writes them: JSON has no NaN or infinity.
        const double v = value.get<double>();
        if (std::isfinite(v)) {
          writer_.Double(v);
        } else {
          writer_.Null();
        }
        return;
      }
      case json::value_t::binary:
        binary(*value.get_ptr<const json::binary_t*>());
        return;
      case json::value_t::null:
      case json::value_t::discarded:  // nlohmann would write text that is not JSON
        writer_.Null();
        return;
    }
  }

 private:
  void string(const std::string& text) { writer_.String(text.data(), text.size()); }
  // nlohmann's form of bytes, so that a value holding them reads the same.
  void binary(const json::binary_t& bytes) {
    writer_.StartObject();
    writer_.Key("bytes", 5);
    writer_.StartArray();
    for (std::uint8_t b : bytes) writer_.Uint(b);
    writer_.EndArray();
    writer_.Key("subtype", 7);
    if (bytes.has_subtype()) {
      writer_.Uint64(bytes.subtype());
    } else {
      writer_.Null();
    }
    writer_.EndObject();
  }

  Writer& writer_;
};

}  // namespace

Result<json> read(ReadInput input, std::size_t maxDepth) {
  // What takeBack looks for is this value's: a value read before and never
  // taken back (a message refused once decoded) is left to free its own.
  sparesLent = 0;
  if (auto value = readFast(input, maxDepth)) return std::move(*value);
  return readSlow(input.text, maxDepth);
}

namespace {

void writeTo(std::string& text, const json& value) {
  TextOut out(text);
  rapidjson::Writer<TextOut> writer(out);
  TextWriter(writer).put(value);
  out.Flush();
}

// Moves the value's strings of spare size into the spares, until `left`
// are found.
void takeStrings(json& value, Spares& kept, std::size_t& left) {
  if (auto* text = value.get_ptr<json::string_t*>()) {
    if (text->size() >= kSpareString) {
      kept.give(std::move(*text));
      --left;
    }
  } else if (auto* object = value.get_ptr<json::object_t*>()) {
    for (auto it = object->begin(); left && it != object->end(); ++it) takeStrings(it->second, kept, left);
  } else if (auto* array = value.get_ptr<json::array_t*>()) {
    for (auto it = array->begin(); left && it != array->end(); ++it) takeStrings(*it, kept, left);
  }
}

}  // namespace

std::string write(const json& value) {
  std::string text;
  writeTo(text, value);
  return text;
}

std::string writeAnswer(const json& value) {
  Spares* kept = threadSpares();
  std::string text = kept ? kept->takeLargest() : std::string();
  writeTo(text, value);
  if (kept) kept->trim(text.size());
  return text;
}

void recycle(std::string text) {
  if (Spares* kept = threadSpares()) kept->give(std::move(text));
}

void takeBack(nlohmann::json& value) {
  std::size_t left = std::exchange(sparesLent, 0);
  Spares* kept = threadSpares();
  if (left && kept) takeStrings(value, *kept, left);
}

std::string writeAsciiString(std::string_view text) {
  if (!isUtf8(text)) {
    return json(std::string(text)).dump(-1, ' ', true, json::error_handler_t::replace);
  }
  std::string ascii;
  TextOut out(ascii);
  rapidjson::Writer<TextOut, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(out);
  writer.String(text.data(), text.size());
  out.Flush();
  return ascii;
}

}  // namespace webshell::json_codec
