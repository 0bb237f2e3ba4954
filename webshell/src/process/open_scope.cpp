#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdint>
#include <memory>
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

}  // namespace

// PCRE2 rather than std::regex: libstdc++'s matcher recurses once per
// character and overflows the stack on an address of some 100 kB, while
// PCRE2 (10.30 on) keeps its backtracking frames on the heap, within the
// limit above. The options are those the pattern has always had: UTF-8,
// Unicode classes for \w, \d and the like, and any Unicode line break ending
// a line for ., ^ and $.
class OpenScope::Matcher {
 public:
  Matcher(Code code, MatchContext context) : code_(std::move(code)), context_(std::move(context)) {}

  [[nodiscard]] bool matches(std::string_view text) const {
    // Match data is per call: the compiled pattern and the context are
    // shared by every thread that asks.
    MatchData data(pcre2_match_data_create(1, nullptr));
    if (!data) return false;
    const char* subject = text.empty() ? "" : text.data();
    int rc =
        pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0, data.get(), context_.get());
    // Zero is a match with more groups than the data holds. Below zero is
    // no match, invalid UTF-8 or a limit reached: each is a refusal.
    return rc >= 0;
  }

 private:
  Code code_;
  MatchContext context_;
};

Result<OpenScope> OpenScope::fromPattern(std::string pattern) {
  auto invalid = [&](const std::string& why) { return Error{"invalid open pattern \"" + pattern + "\": " + why}; };
  if (pattern.find('\0') != std::string::npos) return invalid("it holds a NUL byte");

  CompileContext compileContext(pcre2_compile_context_create(nullptr));
  MatchContext matchContext(pcre2_match_context_create(nullptr));
  if (!compileContext || !matchContext) return invalid("out of memory");
  pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANY);
  pcre2_set_match_limit(matchContext.get(), kMatchLimit);
  pcre2_set_heap_limit(matchContext.get(), kHeapLimitKib);

  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                          &errorCode, &errorOffset, compileContext.get()));
  if (!code) return invalid(errorText(errorCode) + " at offset " + std::to_string(errorOffset));

  OpenScope scope;
  scope.pattern_ = std::move(pattern);
  scope.matcher_ = std::make_shared<const Matcher>(std::move(code), std::move(matchContext));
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
