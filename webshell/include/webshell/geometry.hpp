#pragma once

namespace webshell {

// A size in logical pixels; the platform multiplies it by the display's scale
// factor. Window sizes always mean the inner (content) area.
struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

}  // namespace webshell
