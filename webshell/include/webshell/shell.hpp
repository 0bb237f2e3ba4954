#pragma once

// The shell-command facility: starts child processes for the program, and
// offers web content `open`, `execute`, `spawn`, `stdin_write` and `kill`,
// each of which the bridge checks against the permission policy first.
//
// Settings section "shell" (null or an object):
//   "open": true       addresses must match kDefaultOpenPattern
//   "open": "<regex>"  addresses must match this Perl-compatible pattern
//   "open": false, or absent, or no section: web content may open nothing
// Any other key, or a value of another type, fails the build.
//
// Operations, with their arguments (a JSON object):
//   open         {"path": address}                         -> null
//   execute      {"program", "args": [...], "cwd"?}        -> {"code", "signal", "stdout", "stderr"}
//   spawn        {"program", "args": [...], "cwd"?}        -> {"pid"}
//   stdin_write  {"pid", "buffer": text}                   -> null
//   kill         {"pid"}                                   -> null
// `execute` and `spawn` run only a command line that the run scope lists
// exactly. Children from `spawn` are tracked and killed when the application
// exits; their events are not delivered anywhere yet.

#include <sys/types.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/app.hpp"
#include "webshell/process.hpp"
#include "webshell/result.hpp"

namespace webshell {

inline constexpr std::string_view kShellFacilityName = "shell";
// What web content may ask of the facility; `open` is the default set.
inline constexpr std::array<std::string_view, 5> kShellOperations{"open", "execute", "spawn", "stdin_write", "kill"};
inline constexpr std::array<std::string_view, 1> kShellDefaultOperations{"open"};
inline constexpr std::string_view kDefaultOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Which addresses web content may open. The pattern is a Perl-compatible
// regular expression in UTF-8 mode (so \w is any Unicode word character),
// searched for in the whole address: it should anchor itself with ^ as the
// default does. Matching takes no stack in proportion to the address, so a
// page cannot crash us with a long one.
class OpenScope {
 public:
  OpenScope() = default;  // allows nothing
  static Result<OpenScope> fromPattern(std::string pattern);

  // False for an address that is not valid UTF-8 or holds a NUL byte.
  [[nodiscard]] bool allows(std::string_view address) const;
  [[nodiscard]] const std::optional<std::string>& pattern() const { return pattern_; }

 private:
  class Matcher;
  std::optional<std::string> pattern_;
  std::shared_ptr<const Matcher> matcher_;
};

// One command line that web content may run, exactly as written.
struct RunScopeEntry {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const RunScopeEntry&) const = default;
};

struct ShellSettings {
  OpenScope open;
};

// Reads the facility's section of the configuration (null when absent).
Result<ShellSettings> parseShellSettings(const nlohmann::json& section);

// Opens an address with the user's default application for it. Unset, the
// platform's own opener is used (AppHandle::openAddress): no shell, and the
// address is one argument.
using UriLauncher = std::function<Result<void>(const std::string& address)>;

// The facility's shared state, registered with the application. Any thread
// holding an application handle reaches it with state<ShellState>().
class ShellState {
 public:
  struct Options {
    OpenScope open;
    std::vector<RunScopeEntry> runScope;
    UriLauncher launcher;
  };
  explicit ShellState(Options options);

  // A command for the program itself. Children started this way are never
  // tracked and never stopped by the facility.
  [[nodiscard]] process::Command command(std::string program) const;

  // Validates the address against the open scope, then launches it with the
  // configured launcher, or else with the platform's.
  Result<void> open(std::string_view address, const UriLauncher& platform = {}) const;
  [[nodiscard]] const OpenScope& openScope() const { return options_.open; }
  [[nodiscard]] bool runAllowed(const RunScopeEntry& commandLine) const;

  // Children that web content started, by pid.
  void track(process::Child child);
  Result<void> writeStdin(pid_t pid, std::string_view bytes);
  Result<void> kill(pid_t pid);
  [[nodiscard]] std::vector<pid_t> trackedPids() const;
  // Kills every tracked child; called when the application exits.
  void stopTracked();

 private:
  Options options_;
  mutable std::mutex mutex_;
  std::map<pid_t, std::shared_ptr<process::Child>> webChildren_;
};

struct ShellFacilityOptions {
  std::vector<RunScopeEntry> runScope;
  UriLauncher launcher;
};

class ShellFacility final : public Facility {
 public:
  ShellFacility() = default;
  explicit ShellFacility(ShellFacilityOptions options) : options_(std::move(options)) {}

  [[nodiscard]] std::string_view name() const override { return kShellFacilityName; }
  Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) override;
  [[nodiscard]] std::optional<OperationGroup> operations() const override;
  void onExit(const AppHandle& app) override;

 private:
  ShellFacilityOptions options_;
};

}  // namespace webshell
