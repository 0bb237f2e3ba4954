#pragma once

/// @file
/// Sizes and positions in logical pixels.

namespace webshell {

/// A size in logical pixels; the platform multiplies it by the display's scale
/// factor. Window sizes always mean the inner (content) area.
struct LogicalSize {
  double width = 0;   ///< logical pixels
  double height = 0;  ///< logical pixels
  /// Both lengths equal.
  bool operator==(const LogicalSize&) const = default;
};

/// A point in logical pixels, in screen coordinates (a window's frame's
/// top-left corner) or within a window's content area.
struct LogicalPosition {
  double x = 0;  ///< to the right
  double y = 0;  ///< downwards
  /// Both coordinates equal.
  bool operator==(const LogicalPosition&) const = default;
};

}  // namespace webshell
