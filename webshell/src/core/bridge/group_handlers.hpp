#pragma once

// The handlers of the built-in groups, one table per group, and the small
// argument readers they share. A handler runs on the main thread and answers
// at once.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "webshell/groups.hpp"
#include "webshell/result.hpp"

namespace webshell {

class AppHandle;

using GroupHandler = std::function<Result<nlohmann::json>(const AppHandle&, const Invocation&)>;
using GroupHandlers = std::map<std::string, GroupHandler, std::less<>>;

// "Command <group>:<operation>: <what>"
Error badArgs(std::string_view group, const Invocation& inv, std::string_view what);

// The argument as a number, a text, a boolean or an unsigned integer; none
// when it is absent or of another type.
std::optional<double> numberArg(const nlohmann::json& args, const char* key);
std::optional<std::string> textArg(const nlohmann::json& args, const char* key);
std::optional<bool> boolArg(const nlohmann::json& args, const char* key);
std::optional<std::uint64_t> unsignedArg(const nlohmann::json& args, const char* key);

Result<nlohmann::json> nullOr(const Result<void>& r);

GroupHandlers windowHandlers();
GroupHandlers webviewHandlers();
GroupHandlers eventHandlers();

}  // namespace webshell
