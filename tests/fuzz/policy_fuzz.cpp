// findGrants over generated tables and patterns, checked against what the
// grants say: a denied command gets nothing; otherwise exactly the allowed
// entries whose origin condition and one label pattern hold come back, in
// table order. Label globs are checked against a plain reference matcher,
// and every address must match the pattern written from its own parts.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "webshell/bridge.hpp"
#include "webshell/policy.hpp"

namespace {

using namespace webshell;

// Code points of valid UTF-8, or nothing.
std::optional<std::vector<std::string>> units(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80                   ? 1
                    : (c >= 0xC2 && c <= 0xDF) ? 2
                    : (c >= 0xE0 && c <= 0xEF) ? 3
                    : (c >= 0xF0 && c <= 0xF4) ? 4
                                               : 0;
    if (n == 0 || i + n > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return std::nullopt;
    }
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// The glob by its definition, over code points: a table of which prefixes of
// the pattern match which prefixes of the text.
bool referenceGlob(std::string_view pattern, std::string_view text) {
  auto p = units(pattern);
  auto t = units(text);
  FUZZ_CHECK(p && t);
  struct Tok {
    enum Kind { Star, Any, Lit } kind;
    std::string lit;
  };
  std::vector<Tok> toks;
  for (std::size_t i = 0; i < p->size(); ++i) {
    const std::string& u = (*p)[i];
    if (u == "*") {
      toks.push_back({Tok::Star, {}});
    } else if (u == "?") {
      toks.push_back({Tok::Any, {}});
    } else if (u == "\\" && i + 1 < p->size()) {
      toks.push_back({Tok::Lit, (*p)[++i]});
    } else {
      toks.push_back({Tok::Lit, u});
    }
  }
  const std::size_t n = toks.size(), m = t->size();
  std::vector<std::vector<char>> ok(n + 1, std::vector<char>(m + 1, 0));
  ok[0][0] = 1;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 0; j <= m; ++j) {
      const Tok& k = toks[i - 1];
      if (k.kind == Tok::Star) {
        ok[i][j] = ok[i - 1][j] || (j > 0 && ok[i][j - 1]);
      } else if (j > 0) {
        ok[i][j] = ok[i - 1][j - 1] && (k.kind == Tok::Any || k.lit == (*t)[j - 1]);
      }
    }
  }
  return ok[n][m] != 0;
}

bool globChecked(const std::string& pattern, std::string_view label) {
  const bool got = globMatches(pattern, label);
  if (units(pattern) && units(label)) FUZZ_CHECK(got == referenceGlob(pattern, label));
  return got;
}

bool anyGlob(const std::vector<std::string>& patterns, std::string_view label) {
  bool any = false;
  for (const auto& p : patterns) any = globChecked(p, label) || any;  // check them all
  return any;
}

std::string escapeGlob(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '*' || c == '?' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Small alphabets, so that patterns and labels meet often.
std::string piece(FuzzedDataProvider& in, std::size_t max) {
  static constexpr char kAlphabet[] = {'m', 'a', 'i', 'n', '*', '?', '\\', '-', '.', '/', ':'};
  std::string out;
  std::size_t len = in.ConsumeIntegralInRange<std::size_t>(0, max);
  for (std::size_t i = 0; i < len && in.remaining_bytes() > 0; ++i) {
    auto b = in.ConsumeIntegral<std::uint8_t>();
    out += (b & 0x80) ? static_cast<char>(b & 0x7F) : kAlphabet[b % sizeof kAlphabet];
  }
  if (in.ConsumeBool()) out += "\xC3\xA9";  // one two-byte character
  return out;
}

std::vector<std::string> pieces(FuzzedDataProvider& in) {
  std::vector<std::string> out(in.ConsumeIntegralInRange<std::size_t>(0, 2));
  for (auto& p : out) p = piece(in, 8);
  return out;
}

const char* const kCommands[] = {"window:set_title", "app:version", "greet", "shell:open"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  PermissionPolicy policy;
  for (const char* command : kCommands) {
    auto& entries = policy.allowed[command];
    entries.resize(in.ConsumeIntegralInRange<std::size_t>(0, 3));
    for (auto& e : entries) {
      if (in.ConsumeBool()) {
        e.origin = OwnContentCondition{};
      } else {
        e.origin = RemoteCondition{in.ConsumeRandomLengthString(48)};
      }
      e.windowPatterns = pieces(in);
      e.webviewPatterns = pieces(in);
    }
    if (in.ConsumeIntegralInRange<int>(0, 5) == 0) policy.denied[command] = {};
  }

  const std::string command =
      in.ConsumeBool() ? kCommands[in.ConsumeIntegralInRange<std::size_t>(0, 3)] : in.ConsumeRandomLengthString(20);
  const std::string windowLabel = piece(in, 6);
  const std::string webviewLabel = piece(in, 6);
  const bool own = in.ConsumeBool();
  const std::string address = in.ConsumeRemainingBytesAsString();
  const RequestOrigin origin = own ? RequestOrigin{OwnContent{}} : RequestOrigin{RemoteContent{address}};

  const auto grants = policy.findGrants(command, windowLabel, webviewLabel, origin);

  if (policy.denied.contains(command) || !policy.allowed.contains(command)) {
    FUZZ_CHECK(!grants.has_value());
    return 0;
  }
  std::vector<const GrantEntry*> expected;
  for (const GrantEntry& e : policy.allowed.at(command)) {
    bool originOk = false;
    if (const auto* remote = std::get_if<RemoteCondition>(&e.origin)) {
      originOk = !own && urlPatternMatches(remote->urlPattern, address);
    } else {
      originOk = own;
    }
    // Both lists are checked against the reference, whatever the first says.
    const bool webviewOk = anyGlob(e.webviewPatterns, webviewLabel);
    const bool windowOk = anyGlob(e.windowPatterns, windowLabel);
    const bool labelOk = webviewOk || windowOk;
    if (originOk && labelOk) expected.push_back(&e);
  }
  FUZZ_CHECK(grants.has_value() == !expected.empty());
  if (grants) {
    FUZZ_CHECK(grants->size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      FUZZ_CHECK((*grants)[i].windowPatterns == expected[i]->windowPatterns);
      FUZZ_CHECK((*grants)[i].webviewPatterns == expected[i]->webviewPatterns);
    }
  }

  // An address with an authority matches the pattern written from its parts.
  if (auto url = Url::parse(address); url.ok() && url->hasAuthority) {
    std::string pattern = escapeGlob(url->scheme) + "://" + escapeGlob(url->host);
    if (url->port) pattern += ":" + std::to_string(*url->port);
    pattern += escapeGlob(url->path.empty() ? "/" : url->path);
    if (url->query) pattern += "?" + escapeGlob(*url->query);
    FUZZ_CHECK(urlPatternMatches(pattern, *url));
    // Without a path part the pattern holds for every path.
    std::string noPath = escapeGlob(url->scheme) + "://" + escapeGlob(url->host);
    if (url->port) noPath += ":" + std::to_string(*url->port);
    FUZZ_CHECK(urlPatternMatches(noPath, *url));
  }
  return 0;
}
