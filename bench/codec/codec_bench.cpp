// The bridge's codec apart from the engine: the messages of the curves
// bench's rows read, copied as the echo copies them, written as an answer
// and freed, each timed on its own. Medians of rounds, each the mean of a
// few operations; the memory of the answers is recycled as the GTK backend
// recycles it.
//
//   codec-bench [ROUNDS]          a table of medians, milliseconds
//   codec-bench CASE OP COUNT     CASE (ascii, escaped, objects) and OP
//                                 (read, write) COUNT times, for callgrind

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bridge/json_codec.hpp"

namespace {

using nlohmann::json;
namespace codec = webshell::json_codec;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSize = std::size_t{1} << 20;

// The message the page posts for `data`, without the key line.
std::string messageOf(const json& data) { return json{{"command", "curves_echo"}, {"args", {{"data", data}}}}.dump(); }

// As the page makes them: a quarter of the characters quotes, backslashes,
// line feeds and characters of 2, 3 and 4 bytes in UTF-8.
json escaped() {
  const std::string unit = "abcdefghijklmnopqr\"\\\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::size_t each = json(unit).dump().size() - 2;
  std::string data;
  for (std::size_t n = (kSize - messageOf("").size()) / each; n; --n) data += unit;
  return data;
}

// Small objects of a few members each.
json objects() {
  json items = json::array();
  for (std::size_t i = 0, used = messageOf(items).size(); used < kSize - 100; ++i) {
    json item{
        {"id", i}, {"name", "item " + std::to_string(i)}, {"ok", i % 3 == 0}, {"score", i / 8.0}, {"tags", {"a", "b"}}};
    used += item.dump().size() + 1;
    items.push_back(std::move(item));
  }
  return items;
}

json ascii() { return std::string(kSize - 60, 'x'); }

struct Case {
  const char* name;
  std::string text;
  std::size_t readableAfter;
};

json readOrDie(const Case& c) {
  auto value = codec::read({c.text, c.readableAfter}, 64);
  if (!value) {
    std::fprintf(stderr, "codec-bench: %s: %s\n", c.name, value.error().message.c_str());
    std::exit(1);
  }
  return std::move(*value);
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

Case makeCase(const char* name) {
  const json data = std::strcmp(name, "escaped") == 0   ? escaped()
                    : std::strcmp(name, "objects") == 0 ? objects()
                                                        : ascii();
  Case c{name, messageOf(data), codec::kReadPadding};
  c.text.reserve(c.text.size() + codec::kReadPadding);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4) {
    const Case c = makeCase(argv[1]);
    const int count = std::atoi(argv[3]);
    const json args = readOrDie(c)["args"];
    std::size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
      if (std::strcmp(argv[2], "read") == 0) {
        json value = readOrDie(c);
        bytes += value.size();
        codec::takeBack(value);
      } else {
        std::string text = codec::writeAnswer(args);
        bytes += text.size();
        codec::recycle(std::move(text));
      }
    }
    std::printf("%zu\n", bytes);
    return 0;
  }

  const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  constexpr int kEach = 10;
  std::printf("| message | read | copy | write | free |\n|---|---:|---:|---:|---:|\n");
  for (const char* name : {"ascii", "escaped", "objects"}) {
    const Case c = makeCase(name);
    std::vector<double> reads, copies, writes, frees;
    for (int r = 0; r < rounds + 1; ++r) {
      double read = 0, copy = 0, write = 0, freed = 0;
      for (int i = 0; i < kEach; ++i) {
        auto t0 = Clock::now();
        json value = readOrDie(c);
        read += msSince(t0);
        t0 = Clock::now();
        json answer = value["args"];
        copy += msSince(t0);
        t0 = Clock::now();
        std::string text = codec::writeAnswer(answer);
        write += msSince(t0);
        codec::recycle(std::move(text));
        codec::takeBack(value);
        t0 = Clock::now();
        value = json();
        answer = json();
        freed += msSince(t0);
      }
      if (r == 0) continue;  // warm-up
      reads.push_back(read / kEach);
      copies.push_back(copy / kEach);
      writes.push_back(write / kEach);
      frees.push_back(freed / kEach);
    }
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f |\n", name, median(reads), median(copies), median(writes),
                median(frees));
  }
  return 0;
}
