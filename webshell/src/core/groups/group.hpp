#pragma once

// What the built-in groups' handlers share: reading their arguments, and
// answering null for a change that succeeded. The declaration form itself
// is public (webshell/groups.hpp), for the facilities' groups too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "webshell/groups.hpp"
#include "webshell/result.hpp"

namespace webshell {

// The argument as a number (double), a text (std::string), a boolean or an
// unsigned integer (std::uint64_t); none when it is absent or of another type.
template <class T>
std::optional<T> argument(const Call& call, const char* key) {
  const nlohmann::json& args = call.invocation.arguments;
  auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  bool fits = false;
  if constexpr (std::is_same_v<T, double>) fits = it->is_number();
  if constexpr (std::is_same_v<T, std::string>) fits = it->is_string();
  if constexpr (std::is_same_v<T, bool>) fits = it->is_boolean();
  if constexpr (std::is_same_v<T, std::uint64_t>) fits = it->is_number_unsigned();
  if (!fits) return std::nullopt;
  return it->get<T>();
}

// The argument, or the call's "Command ...: <what>" answer without it.
template <class T>
Result<T> requiredArgument(const Call& call, const char* key, std::string_view what) {
  auto value = argument<T>(call, key);
  if (!value) return call.error(what);
  return std::move(*value);
}

inline Result<nlohmann::json> nullOr(const Result<void>& r) {
  if (!r) return r.error();
  return nlohmann::json(nullptr);
}

}  // namespace webshell
