#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "webshell/shell.hpp"

namespace webshell {

namespace {

// What one address may cost before the answer is no: PCRE2's own default
// step count, pinned here, and the heap its backtracking frames may take.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kHeapLimitKib = 16 * 1024;

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using CompileContext = std::unique_ptr<pcre2_compile_context, CompileContextFree>;
using MatchContext = std::unique_ptr<pcre2_match_context, MatchContextFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

std::string errorText(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  if (pcre2_get_error_message(code, buffer.data(), buffer.size()) < 0) return "unknown error";
  return reinterpret_cast<const char*>(buffer.data());
}

struct Compiled {
  Code code;
  MatchContext context;
};

// The pattern compiled with the options it has always had, or why not.
Result<Compiled> compile(const std::string& pattern) {
  CompileContext compileContext(pcre2_compile_context_create(nullptr));
  MatchContext matchContext(pcre2_match_context_create(nullptr));
  if (!compileContext || !matchContext) return Error{"out of memory"};
  pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANY);
  pcre2_set_match_limit(matchContext.get(), kMatchLimit);
  pcre2_set_heap_limit(matchContext.get(), kHeapLimitKib);

  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                          &errorCode, &errorOffset, compileContext.get()));
  if (!code) return Error{errorText(errorCode) + " at offset " + std::to_string(errorOffset)};
  return Compiled{std::move(code), std::move(matchContext)};
}

}  // namespace

// PCRE2 rather than std::regex: libstdc++'s matcher recurses once per
// character and overflows the stack on an address of some 100 kB, while
// PCRE2 (10.30 on) keeps its backtracking frames on the heap, within the
// limit above. The options are those the pattern has always had: UTF-8,
// Unicode classes for \w, \d and the like, and any Unicode line break ending
// a line for ., ^ and $.
class OpenScope::Matcher {
 public:
  explicit Matcher(Compiled compiled) : compiled_(std::move(compiled)) {}
  // Compiled at the first address asked about.
  explicit Matcher(std::string pattern) : pattern_(std::move(pattern)), lazy_(true) {}

  [[nodiscard]] bool matches(std::string_view text) const {
    if (lazy_) {
      std::call_once(once_, [this] {
        if (auto compiled = compile(pattern_); compiled.ok()) compiled_ = std::move(compiled.value());
      });
    }
    if (!compiled_.code) return false;
    // Match data is per call: the compiled pattern and the context are
    // shared by every thread that asks.
    MatchData data(pcre2_match_data_create(1, nullptr));
    if (!data) return false;
    const char* subject = text.empty() ? "" : text.data();
    int rc = pcre2_match(compiled_.code.get(), reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0, data.get(),
                         compiled_.context.get());
    // Zero is a match with more groups than the data holds. Below zero is
    // no match, invalid UTF-8 or a limit reached: each is a refusal.
    return rc >= 0;
  }

 private:
  std::string pattern_;
  bool lazy_ = false;
  mutable std::once_flag once_;
  mutable Compiled compiled_;
};

Result<OpenScope> OpenScope::fromPattern(std::string pattern) {
  auto invalid = [&](const std::string& why) { return Error{"invalid open pattern \"" + pattern + "\": " + why}; };
  if (pattern.find('\0') != std::string::npos) return invalid("it holds a NUL byte");

  OpenScope scope;
  if (pattern == kDefaultOpenPattern) {
    // The default is known to compile (the unit tests match with it): it is
    // compiled at its first use, so that start-up does not fault in PCRE2's
    // compiler and Unicode tables (0.17 MiB) for a page that may never open
    // an address.
    scope.matcher_ = std::make_shared<const Matcher>(pattern);
  } else {
    auto compiled = compile(pattern);
    if (!compiled.ok()) return invalid(compiled.error().message);
    scope.matcher_ = std::make_shared<const Matcher>(std::move(compiled.value()));
  }
  scope.pattern_ = std::move(pattern);
  return scope;
}

bool OpenScope::allows(std::string_view address) const {
  // The launcher takes a C string: an address with a NUL in it would not be
  // the one that was checked.
  if (!matcher_ || address.find('\0') != std::string_view::npos) return false;
  return matcher_->matches(address);
}

Result<ShellSettings> parseShellSettings(const nlohmann::json& section) {
  ShellSettings settings;
  if (section.is_null()) return settings;
  if (!section.is_object()) return Error{"shell settings must be an object"};
  for (const auto& [key, value] : section.items()) {
    if (key != "open") return Error{"unknown shell setting \"" + key + "\""};
    if (value.is_boolean()) {
      if (!value.get<bool>()) continue;
      auto scope = OpenScope::fromPattern(std::string(kDefaultOpenPattern));
      if (!scope.ok()) return scope.error();
      settings.open = std::move(scope.value());
    } else if (value.is_string()) {
      auto scope = OpenScope::fromPattern(value.get<std::string>());
      if (!scope.ok()) return scope.error();
      settings.open = std::move(scope.value());
    } else {
      return Error{"shell setting \"open\" must be a boolean or a pattern"};
    }
  }
  return settings;
}

}  // namespace webshell
