/*
 * Decides what follows the end of a window's web process and words the report for it. The watch
 * keeps the time of the last counted end and the length of the current run; the report takes that
 * count as an argument.
 */
#include "core/window/web_process.hpp"

namespace webshell {

WebProcessWatch::Action WebProcessWatch::ended(WebProcessEnd reason, Clock::time_point when) {
  // An end the application asked for is its own business; after giving up,
  // the window stays as it is.
  if (reason == WebProcessEnd::Asked || gaveUp_) return Action::Ignore;
  // Ends at 0, 10 and 20 s count 1, 2 and 3 and each gets a reload; one at 30 s counts 4 and gives
  // up. At 50 s it would be a full 30 s after the last, so the count would restart at 1.
  const bool quick = lastEnd_ && when - *lastEnd_ < kQuickEnd;
  endsInARow_ = quick ? endsInARow_ + 1 : 1;
  lastEnd_ = when;
  if (endsInARow_ <= kQuickRestarts) return Action::Reload;
  gaveUp_ = true;
  return Action::GiveUp;
}

namespace {
std::string_view endedHow(WebProcessEnd reason) {
  switch (reason) {
    case WebProcessEnd::Crashed:
      return "crashed";
    case WebProcessEnd::ExceededMemory:
      return "ran out of memory";
    case WebProcessEnd::Unknown:
    case WebProcessEnd::Asked:
      break;
  }
  return "ended";
}
}  // namespace

std::string webProcessReport(std::string_view label, WebProcessEnd reason, WebProcessWatch::Action action,
                             int endsInARow) {
  std::string line = "webshell: the web process of window \"";
  line += label;
  line += "\" ";
  line += endedHow(reason);
  switch (action) {
    case WebProcessWatch::Action::Reload:
      line += "; a reload of the page has been requested";
      return line;
    case WebProcessWatch::Action::GiveUp:
      line += "; it has ended ";
      line += std::to_string(endsInARow);
      line += " times in a row, each within ";
      line += std::to_string(std::chrono::duration_cast<std::chrono::seconds>(WebProcessWatch::kQuickEnd).count());
      line += " s of the one before, so the page is no longer reloaded";
      return line;
    // Drops the line begun above, so the caller gets an empty string.
    case WebProcessWatch::Action::Ignore:
      break;
  }
  return {};
}

}  // namespace webshell
