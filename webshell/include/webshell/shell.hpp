#pragma once

/// @file
/// The shell-command facility: starts child processes for the program, and
/// offers web content `open`, `execute`, `spawn`, `stdin_write` and `kill`,
/// each of which the bridge checks against the permission policy first.
///
/// Settings section "shell" (null or an object):
/// ```
///   "open": true       addresses must match kDefaultOpenPattern
///   "open": "<regex>"  addresses must match this Perl-compatible pattern
///   "open": false, or absent, or no section: web content may open nothing
/// ```
/// Any other key, or a value of another type, fails the build.
///
/// Operations, with their arguments (a JSON object):
/// ```
///   open         {"path": address}               -> null
///   execute      {"name", "args"?: [text...]}    -> {"code", "signal", "stdout", "stderr"}
///   spawn        {"name", "args"?: [text...]}    -> {"pid", "channel"}
///   stdin_write  {"pid", "buffer": text}         -> null, once written
///   kill         {"pid"}                         -> null
/// ```
///
/// Scopes. What `execute` and `spawn` may run comes only from the scopes of
/// the grants that admitted the request, then the policy's global scope for
/// "shell" (Invocation::scopes); the settings play no part. Each value in a
/// scope's allow and deny lists is one entry:
///
/// ```
///   {"name": "<what a page asks for>", "cmd": "<program>",
///    "args": [<exact arguments>] | true, "cwd"?: "<directory>"}
/// ```
///
/// A page names an entry and never a program: what runs is the entry's "cmd"
/// (found on PATH when it has no slash) in the entry's "cwd" (else the
/// application's working directory), so no page input can change which
/// program runs. "args" as a list: the page must send exactly these; true:
/// any list of texts; absent: none at all. A deny entry needs only "name";
/// without "args" it refuses every call of that name. A request is refused
/// when any deny entry matches it, whatever the allow entries say, and when no
/// allow entry does; an entry that is not of this form refuses every request.
///
/// `spawn` answers at once with the child's pid and a response channel of the
/// requesting web view (webshell/events.hpp) that carries, in order, its
/// output lines as {"stdout": line} and {"stderr": line}, read errors as
/// {"error": text}, and last {"terminated": {"code", "signal"}}, after which
/// the channel closes. A line that finds the channel full is counted in its
/// "dropped"; nothing waits for the page inside the facility.
///
/// Children from `execute` and `spawn` belong to the page that started them.
/// Each leads a process group of its own (process::ProcessGroup::Own), so
/// that whatever it starts goes with it: what it leaves running there is
/// killed once it has ended, and stopping it kills the whole group. They are
/// stopped with their page, when another document commits in its web view
/// or its window closes, as its listeners and channels are: what waits for
/// their input is answered with an error and let go of, and their places are
/// free for the next page at once. They are killed, too, when the
/// application exits, and when SIGHUP, SIGINT, SIGQUIT, SIGTERM or a fatal
/// report ends it. A child that must outlive its page is the program's to
/// start (command()). Once one has ended, its output is read for at most
/// kWebChildEndGrace more: a grandchild that has left the group and keeps
/// the pipes open holds back neither the answer nor the end of the channel,
/// and loses its pipes.
///
/// Bounds: a web view may have at most kMaxWebChildren children running at
/// once; a request beyond that is refused, naming the bound. `execute` keeps
/// at most kMaxExecuteOutput of each stream; a child that writes more is
/// killed and the request fails saying which stream.
/// `stdin_write` writes on a thread of its own, in order per child, and
/// answers once the bytes are written; at most kMaxPendingStdin may wait for
/// one child. Lines longer than process::kMaxLineBytes arrive in pieces.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/app.hpp"
#include "webshell/process.hpp"
#include "webshell/result.hpp"

namespace webshell {

/// The facility's name, its section of the settings and its group's name.
inline constexpr std::string_view kShellFacilityName = "shell";
/// The open setting `true`: mailto:, tel:, http: and https: addresses.
inline constexpr std::string_view kDefaultOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

/// Which addresses web content may open. The pattern is a Perl-compatible
/// regular expression in UTF-8 mode (so `\w` is any Unicode word character),
/// searched for in the whole address: it should anchor itself with `^` as the
/// default does. Matching takes no stack in proportion to the address, so a
/// page cannot crash us with a long one.
class OpenScope {
 public:
  OpenScope() = default;  ///< allows nothing
  /// Fails, naming the pattern's fault and where, when PCRE2 does not compile it.
  static Result<OpenScope> fromPattern(std::string pattern);

  /// False for an address that is not valid UTF-8 or holds a NUL byte.
  [[nodiscard]] bool allows(std::string_view address) const;
  /// The pattern; none when the scope allows nothing.
  [[nodiscard]] const std::optional<std::string>& pattern() const { return pattern_; }

 private:
  class Matcher;
  std::optional<std::string> pattern_;
  std::shared_ptr<const Matcher> matcher_;
};

/// What `execute` keeps of each stream of a child: 16 MiB.
inline constexpr std::size_t kMaxExecuteOutput = std::size_t{16} << 20;
/// What may wait to be written to one child's standard input: 16 MiB.
inline constexpr std::size_t kMaxPendingStdin = std::size_t{16} << 20;
/// Each running child holds up to four threads of ours (its two readers, its
/// waiter, and the thread that collects an `execute` answer or writes a
/// `spawn` child's input) and five descriptors: 64 hold at most 256 threads
/// and 320 descriptors, well inside the usual limit of 1,024 open files, far
/// more parallel jobs than a page's tools need, while a page that asks
/// without end cannot exhaust the process.
inline constexpr std::size_t kMaxWebChildren = 64;
/// How long a child's output is still read once it has ended.
inline constexpr std::chrono::milliseconds kWebChildEndGrace{500};

/// What a request to `execute` or `spawn` runs, as its scopes decide.
struct ShellCommandLine {
  std::string program;             ///< the entry's "cmd"
  std::vector<std::string> args;   ///< the page's arguments, as the entry admitted them
  std::optional<std::string> cwd;  ///< the entry's "cwd"; none: the application's
  /// Field by field.
  bool operator==(const ShellCommandLine&) const = default;
};

/// Decides, from the scopes in order, what a page's request for the entry
/// `name` with `args` runs (the form and the rules are above).
Result<ShellCommandLine> resolveShellCommand(std::span<const ScopeRule> scopes, std::string_view name,
                                             const std::vector<std::string>& args);

/// The facility's settings, from its section of the configuration.
struct ShellSettings {
  OpenScope open;  ///< what web content may open
};

/// Reads the facility's section of the configuration (null when absent).
Result<ShellSettings> parseShellSettings(const nlohmann::json& section);

/// Opens an address with the user's default application for it. Unset, the
/// platform's own opener is used (AppHandle::openAddress): no shell, and the
/// address is one argument.
using UriLauncher = std::function<Result<void>(const std::string& address)>;

/// The facility's shared state, registered with the application. Any thread
/// holding an application handle reaches it with state<ShellState>().
class ShellState {
 public:
  /// With the settings, and the launcher that opens addresses (unset: the
  /// platform's).
  explicit ShellState(ShellSettings settings, UriLauncher launcher = {});

  /// A command for the program itself. Children started this way are never
  /// tracked and never stopped by the facility, and stay in the
  /// application's process group.
  [[nodiscard]] process::Command command(std::string program) const;

  /// Validates the address against the open scope, then launches it with the
  /// configured launcher, or else with the platform's.
  Result<void> open(std::string_view address, const UriLauncher& platform = {}) const;

  /// How a web view reaches a child it started: a `spawn` child by its pid, an
  /// `execute` child only through its answer.
  enum class Reach { ByPid, AnswerOnly };
  /// Starts a child for the web view `owner` by calling start, unless that
  /// web view has kMaxWebChildren children running (refused then, and start
  /// is not called). The child is tracked: killed by stopTracked and, ByPid,
  /// reachable by that web view alone with writeStdin and kill; to any other
  /// its pid is as unknown as one that never ran.
  Result<std::shared_ptr<process::Child>> startTracked(std::string owner, Reach reach,
                                                       const std::function<Result<process::Child>()>& start);
  /// Queues bytes for the child's standard input and returns at once; done is
  /// called, on a thread of the facility's or at once on failure, when they
  /// are written or cannot be. Writes to one child happen in order.
  void writeStdin(pid_t pid, std::string_view owner, std::string bytes, std::function<void(Result<void>)> done);
  /// Kills the `spawn` child with this pid, with its process group, if the web
  /// view `owner` started it; otherwise fails as for a pid never seen.
  Result<void> kill(pid_t pid, std::string_view owner);
  /// The children that web content started and that still run.
  [[nodiscard]] std::vector<pid_t> trackedPids() const;
  /// Kills every tracked child of the web view `owner`, with its process
  /// group, and drops what waits for their input: its page has gone. Their
  /// places are free at once.
  void stopChildrenOf(std::string_view owner);
  /// Kills every tracked child so; called when the application exits.
  void stopTracked();

 private:
  struct Tracked;
  static void drainInput(const std::shared_ptr<Tracked>& tracked);
  /// Kills the child and answers what waits for its input with an error;
  /// returns how many bytes waited.
  static std::size_t stop(Tracked& tracked);
  static bool reachable(const Tracked& tracked, std::string_view owner);
  ShellSettings settings_;
  UriLauncher launcher_;
  mutable std::mutex mutex_;
  std::map<pid_t, std::shared_ptr<Tracked>> webChildren_;
};

/// The facility: registers ShellState and serves the group "shell". Register
/// it with Builder::facility; its operations still need grants.
class ShellFacility final : public Facility {
 public:
  /// Unset, addresses are opened with the platform's opener.
  explicit ShellFacility(UriLauncher launcher = {}) : launcher_(std::move(launcher)) {}

  /// The facility's group as the bridge serves it, `open` in the catalogue's
  /// default set. Its handlers find the facility's state through the
  /// application they are called for, so it needs no facility to exist.
  static OperationGroup group();

  [[nodiscard]] std::string_view name() const override { return kShellFacilityName; }
  Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) override;
  [[nodiscard]] std::optional<OperationGroup> operations() const override;
  void onPageGone(const AppHandle& app, const std::string& webviewLabel) override;
  void onExit(const AppHandle& app) override;

 private:
  UriLauncher launcher_;
};

}  // namespace webshell
