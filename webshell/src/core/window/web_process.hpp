#pragma once

// What a window does when the process that renders its page ends without
// being asked to (a crash, a kill, the system's out-of-memory killer): it
// reloads the page on a new process, unless the process keeps ending soon
// after each restart, where another reload would only repeat the crash.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace webshell {

// Why a page's web process ended, as far as the platform says.
enum class WebProcessEnd {
  Crashed,
  ExceededMemory,
  Unknown,  // the platform gives no reason
  Asked,    // the application ended it itself
};

// One window's record of its web process's ends. Main thread.
class WebProcessWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Action { Reload, GiveUp, Ignore };

  // An end counts as quick when it comes this soon after the one before.
  static constexpr Clock::duration kQuickEnd = std::chrono::seconds(30);
  // Quick ends in a row that are still answered with a reload; the next one
  // gives up.
  static constexpr int kQuickRestarts = 3;

  Action ended(WebProcessEnd reason, Clock::time_point when);
  // Ends in the current run of quick ones, the latest included.
  [[nodiscard]] int endsInARow() const { return endsInARow_; }

 private:
  std::optional<Clock::time_point> lastEnd_;
  int endsInARow_ = 0;
  bool gaveUp_ = false;
};

// The line for standard error that goes with an action; empty for Ignore.
std::string webProcessReport(std::string_view label, WebProcessEnd reason, WebProcessWatch::Action action,
                             int endsInARow);

}  // namespace webshell
