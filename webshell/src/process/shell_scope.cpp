// Which command line a page's request runs: decided from the grants' scopes
// alone (the form of an entry is in webshell/shell.hpp).

#include <optional>
#include <string>
#include <variant>

#include "webshell/shell.hpp"

namespace webshell {
namespace {

using nlohmann::json;

struct AnyArgs {};
using ArgsRule = std::variant<AnyArgs, std::vector<std::string>>;

struct Entry {
  std::string name;
  std::string cmd;
  ArgsRule args;
  std::optional<std::string> cwd;
};

Error invalidEntry(std::string_view why) { return Error{"invalid shell scope entry: " + std::string(why)}; }

// An allow entry must say what runs; a deny entry only what it refuses, and
// without "args" it refuses every call of its name.
Result<Entry> parseEntry(const json& value, bool allow) {
  if (!value.is_object()) return invalidEntry("not an object");
  for (const auto& [key, v] : value.items()) {
    if (key != "name" && key != "cmd" && key != "args" && key != "cwd")
      return invalidEntry("unknown key \"" + key + "\"");
  }
  Entry entry{
      .name = {}, .cmd = {}, .args = allow ? ArgsRule{std::vector<std::string>{}} : ArgsRule{AnyArgs{}}, .cwd = {}};
  auto name = value.find("name");
  if (name == value.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    return invalidEntry("\"name\" must be a text that is not empty");
  }
  entry.name = name->get<std::string>();
  auto cmd = value.find("cmd");
  if (cmd != value.end()) {
    if (!cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
      return invalidEntry("\"cmd\" of " + entry.name + " must be a text that is not empty");
    }
    entry.cmd = cmd->get<std::string>();
  } else if (allow) {
    return invalidEntry("allowing " + entry.name + " needs \"cmd\"");
  }
  if (auto args = value.find("args"); args != value.end()) {
    if (args->is_boolean() && args->get<bool>()) {
      entry.args = AnyArgs{};
    } else if (args->is_array()) {
      std::vector<std::string> exact;
      for (const auto& a : *args) {
        if (!a.is_string()) return invalidEntry("\"args\" of " + entry.name + " must hold texts");
        exact.push_back(a.get<std::string>());
      }
      entry.args = std::move(exact);
    } else {
      return invalidEntry("\"args\" of " + entry.name + " must be a list of texts or true");
    }
  }
  if (auto cwd = value.find("cwd"); cwd != value.end()) {
    if (!cwd->is_string() || cwd->get_ref<const std::string&>().empty()) {
      return invalidEntry("\"cwd\" of " + entry.name + " must be a text that is not empty");
    }
    entry.cwd = cwd->get<std::string>();
  }
  return entry;
}

bool matches(const Entry& entry, std::string_view name, const std::vector<std::string>& args) {
  if (entry.name != name) return false;
  if (std::holds_alternative<AnyArgs>(entry.args)) return true;
  return std::get<std::vector<std::string>>(entry.args) == args;
}

}  // namespace

Result<ShellCommandLine> resolveShellCommand(std::span<const ScopeRule> scopes, std::string_view name,
                                             const std::vector<std::string>& args) {
  // Every entry is read before any decision, so a malformed one refuses
  // everything instead of being skipped.
  std::vector<Entry> allowed, denied;
  for (const auto& scope : scopes) {
    for (const auto& value : scope.deny) {
      auto entry = parseEntry(value, false);
      if (!entry) return entry.error();
      denied.push_back(std::move(entry.value()));
    }
    for (const auto& value : scope.allow) {
      auto entry = parseEntry(value, true);
      if (!entry) return entry.error();
      allowed.push_back(std::move(entry.value()));
    }
  }
  const Error refused{"program not allowed on the configured shell scope: " + std::string(name)};
  for (const auto& entry : denied) {
    if (matches(entry, name, args)) return refused;
  }
  for (const auto& entry : allowed) {
    if (matches(entry, name, args)) return ShellCommandLine{.program = entry.cmd, .args = args, .cwd = entry.cwd};
  }
  return refused;
}

}  // namespace webshell
