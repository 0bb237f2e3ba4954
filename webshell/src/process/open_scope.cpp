#include <glib.h>

#include <string>

#include "webshell/shell.hpp"

namespace webshell {

// GRegex (PCRE2) rather than std::regex: libstdc++'s matcher recurses once
// per character and overflows the stack on an address of some 100 kB.
class OpenScope::Matcher {
 public:
  explicit Matcher(GRegex* regex) : regex_(regex) {}
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;
  ~Matcher() { g_regex_unref(regex_); }

  [[nodiscard]] bool matches(std::string_view text) const {
    GError* error = nullptr;
    const char* data = text.empty() ? "" : text.data();
    gboolean found =
        g_regex_match_full(regex_, data, static_cast<gssize>(text.size()), 0, G_REGEX_MATCH_DEFAULT, nullptr, &error);
    // An error (invalid UTF-8, a match limit) is a refusal.
    if (error) g_error_free(error);
    return found && !error;
  }

 private:
  GRegex* regex_;
};

Result<OpenScope> OpenScope::fromPattern(std::string pattern) {
  GError* error = nullptr;
  GRegex* regex = g_regex_new(pattern.c_str(), G_REGEX_OPTIMIZE, G_REGEX_MATCH_DEFAULT, &error);
  if (!regex) {
    std::string message = "invalid open pattern \"" + pattern + "\": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return Error{std::move(message)};
  }
  OpenScope scope;
  scope.pattern_ = std::move(pattern);
  scope.matcher_ = std::make_shared<const Matcher>(regex);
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
