#pragma once

// The bridge's wire codec: JSON text to nlohmann's value and back, for every
// message a page sends and every answer and queued item it gets. nlohmann's
// own lexer and serializer go a character at a time; this reads with
// simdjson and writes with RapidJSON, and gives exactly what nlohmann would:
// the same value for every text nlohmann takes, a refusal for every text it
// refuses, and text that nlohmann reads back equal.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "webshell/result.hpp"

namespace webshell::json_codec {

// How much readable memory read() needs beyond the text's end to read it in
// place; with less it reads a copy.
inline constexpr std::size_t kReadPadding = 64;

struct ReadInput {
  std::string_view text;
  // Bytes past text's end that may be read (never changed).
  std::size_t readableAfter = 0;
};

// The value of one JSON text with at most maxDepth levels of arrays and
// objects. A refusal says why without quoting the text: "not valid UTF-8
// (at byte N)", "nested deeper than N levels", "not valid JSON (at byte N)"
// or "not valid JSON".
Result<nlohmann::json> read(ReadInput input, std::size_t maxDepth);

// The value's text: no spaces, object members in the value's order, text
// that is not UTF-8 replaced (U+FFFD), numbers that are not finite as null.
std::string write(const nlohmann::json& value);

// write() for an answer that the platform copies at once and then hands to
// recycle(). Large texts reuse this thread's spare memory: an answer is
// written into it, a long string read() gives takes it, and recycle() and
// takeBack() give it back, so that messages of a size do not each take
// fresh memory from the system. What is kept: at most two blocks, up to
// 1 MiB for good, more (up to 128 MiB) only until an answer of half their
// size or less is written.
std::string writeAnswer(const nlohmann::json& value);

// Gives an answer's text back once the platform has its copy.
void recycle(std::string text);

// Takes back the long strings of the value last read on this thread, once
// its user is done with them (emptied, left in place); cheap when read()
// lent none.
void takeBack(nlohmann::json& value);

// One string as a JSON string in ASCII, everything else escaped.
std::string writeAsciiString(std::string_view text);

// Where the run of bytes that the writer copies as they are ends: the first
// control character, quote, backslash or byte of 0x80 and above (a UTF-8
// sequence, checked on its own), or `end`. Sixteen bytes at a time with
// SSE2 (every x86-64 processor has it), eight at a time in a word
// elsewhere; ByWords is the second alone, so that it is tested here too.
const char* plainRunEnd(const char* from, const char* end);
const char* plainRunEndByWords(const char* from, const char* end);

}  // namespace webshell::json_codec
