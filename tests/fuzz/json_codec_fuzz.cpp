// The bridge's codec against nlohmann, which it stands in for.
//
// Reading: every input is read in place (with readable bytes after it) and
// from a copy; nlohmann's verdict on the same bytes decides. Where nlohmann
// takes the text (and it holds no NUL and nests no deeper than the limit)
// both reads give nlohmann's value, kinds of number and all; where it
// refuses, both refuse.
//
// The scan for bytes a string must escape gives the same place whether it
// goes sixteen bytes at a time or eight.
//
// Writing: every value read, and a value made of the input's raw bytes (not
// always UTF-8) and of a double taken from them, is written; nlohmann reads
// the text back as it reads back its own writer's text (a signed integer
// that is not negative comes back unsigned either way; text that is not
// UTF-8 replaced), and the ASCII form of the input is ASCII and reads back
// the same way.

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "core/bridge/json_codec.hpp"
#include "fuzz_check.hpp"
#include "webshell/bridge.hpp"

namespace {

using nlohmann::json;
namespace codec = webshell::json_codec;

// Equal as values and as kinds: nlohmann's own == holds 1 and 1.0 equal,
// and a signed zero equal to an unsigned one.
bool same(const json& a, const json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !same(*ia, *ib)) return false;
      }
      return true;
    }
    case json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
      }
      return true;
    }
    case json::value_t::number_float:
      return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
    default:
      return a == b;
  }
}

std::size_t depthOf(const json& v) {
  if (!v.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& item : v) deepest = std::max(deepest, depthOf(item));
  return deepest + 1;
}

// What nlohmann makes of a text the codec wrote: it must be JSON.
json readBack(const std::string& text) {
  json back = json::parse(text, nullptr, false);
  FUZZ_CHECK(!back.is_discarded());
  return back;
}

void checkRead(std::string_view text) {
  const json expected = json::parse(text.begin(), text.end(), nullptr, false);
  const bool takes = !expected.is_discarded() && text.find('\0') == std::string_view::npos &&
                     depthOf(expected) <= webshell::kMaxBridgeNesting;

  const std::string copy(text);
  std::string padded;
  padded.reserve(text.size() + codec::kReadPadding);
  padded.assign(text);
  const codec::ReadInput inputs[] = {
      {.text = copy, .readableAfter = 0},
      {.text = padded, .readableAfter = padded.capacity() - padded.size()},
  };
  for (const auto& input : inputs) {
    auto got = codec::read(input, webshell::kMaxBridgeNesting);
    FUZZ_CHECK(got.ok() == takes);
    if (!takes) continue;
    FUZZ_CHECK(same(got.value(), expected));
    FUZZ_CHECK(same(readBack(codec::write(got.value())), readBack(expected.dump())));
  }
}

void checkWrite(std::string_view bytes) {
  // A string of any bytes reads back as nlohmann's writer would give it.
  const std::string raw(bytes);
  const auto replaced = [](const json& v) {
    return json::parse(v.dump(-1, ' ', false, json::error_handler_t::replace));
  };
  json value = json::object();
  value["s"] = raw;
  value[raw] = json::array({raw, 1});
  FUZZ_CHECK(same(readBack(codec::write(value)), replaced(value)));

  const std::string ascii = codec::writeAsciiString(bytes);
  for (unsigned char c : ascii) FUZZ_CHECK(c >= 0x20 && c < 0x80);
  FUZZ_CHECK(same(readBack(ascii), replaced(json(raw))));

  // A double from the input's first bytes keeps every bit; one that is not
  // finite is null, as nlohmann writes it.
  if (bytes.size() >= sizeof(double)) {
    double d = 0;
    std::memcpy(&d, bytes.data(), sizeof d);
    const json number = d;
    const json back = readBack(codec::write(number));
    FUZZ_CHECK(std::isfinite(d) ? same(back, number) : back.is_null());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text(data, size);
  checkRead(text);
  checkWrite(text);
  // The writer's scan for bytes to escape, both ways it is built, from every start.
  for (std::size_t at = 0; at <= text.size() && at < 64; ++at) {
    const char* from = text.data() + at;
    const char* end = text.data() + text.size();
    FUZZ_CHECK(codec::plainRunEnd(from, end) == codec::plainRunEndByWords(from, end));
  }
  return 0;
}
