#pragma once

// The rules for paths as text that the path group follows (its operations,
// their arguments and answers are described in path_group.cpp).

#include <string>
#include <string_view>
#include <vector>

namespace webshell {

// POSIX paths as text: "/" separates, nothing here looks at the file system.
namespace pathtext {

// Drops empty and "." segments, and a ".." with the segment before it ("..",
// at the root, goes; leading ones of a relative path stay). No trailing "/".
// "" is ".".
std::string normalize(std::string_view path);
// The parts, the empty ones left out, joined with "/" and normalized; an
// absolute part does not restart the path. No parts is ".".
std::string join(const std::vector<std::string>& parts);
// The parts from the right until one is absolute, under cwd (absolute) if
// none is, normalized.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
// Everything before the last segment: "." when there is none, "/" at the
// root. Trailing "/" is ignored.
std::string dirname(std::string_view path);
// The last segment ("" for "/"), without ext when it ends with ext and is
// longer than it.
std::string basename(std::string_view path, std::string_view ext = {});
// The last segment's text from its last "." on; "" when it has none, or only
// leading dots (".profile").
std::string extname(std::string_view path);
bool isAbsolute(std::string_view path);

}  // namespace pathtext
}  // namespace webshell
