// The path group: the application's directories, and paths as text.
//
// Paths are POSIX paths ("/" separates). Only resolve_directory and resolve
// read anything from the system (the directories, the current directory);
// nothing here touches the file system. Every path argument is a string
// without NUL. An argument error is answered
// "Command path:<operation>: <what is wrong>".
//
//   resolve_directory {directory, path?} -> string
//     The directory of that kind: "home", "data", "localData", "config",
//     "cache", "logs" are the platform's base directories; "appData",
//     "appLocalData", "appConfig", "appCache", "appLogs" are the application's
//     own, the base of that kind joined with the bundle identifier. With
//     "path", a relative path inside that directory, normalized; a path that
//     is absolute or climbs out of the directory is refused.
//   resolve {paths: [string]} -> string
//     An absolute, normalized path: the parts from the right until one is
//     absolute, under the process's current directory if none is.
//   normalize {path} -> string
//     Empty and "." segments dropped, ".." taken back, no trailing "/"; ""
//     is ".".
//   join {paths: [string]} -> string
//     The non-empty parts joined with "/", normalized; "." for none.
//   dirname {path} -> string
//     All but the last segment: "." when there is none, "/" at the root.
//   basename {path, ext?} -> string
//     The last segment ("" for "/"), without "ext" when it ends with it.
//   extname {path} -> string
//     The last segment's extension with its dot (".gz" for "a.tar.gz"); ""
//     when it has none or only leading dots (".profile").
//   is_absolute {path} -> boolean
//     Whether the path starts with "/".

#include "core/groups/path_group.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>

#include "core/groups/builtin_groups.hpp"
#include "core/runtime.hpp"
#include "webshell/paths.hpp"

namespace webshell {

namespace pathtext {

bool isAbsolute(std::string_view path) { return path.starts_with('/'); }

std::string normalize(std::string_view path) {
  const bool absolute = isAbsolute(path);
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);
      }
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined.push_back('/');
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  auto anchor = std::find_if(parts.rbegin(), parts.rend(), [](const std::string& p) { return isAbsolute(p); });
  auto from = parts.begin();
  std::string path;
  if (anchor == parts.rend()) {
    path = cwd;
  } else {
    from = std::prev(anchor.base());
  }
  for (auto it = from; it != parts.end(); ++it) {
    if (it->empty()) continue;
    if (!path.empty()) path.push_back('/');
    path += *it;
  }
  return normalize(path);
}

namespace {

// The path without its trailing "/"s, keeping a leading one.
std::string_view trimmed(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string dirname(std::string_view path) {
  path = trimmed(path);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view head = trimmed(path.substr(0, slash + 1));
  return std::string(head);
}

std::string basename(std::string_view path, std::string_view ext) {
  path = trimmed(path);
  if (path == "/") return "";
  std::size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!ext.empty() && last.size() > ext.size() && last.ends_with(ext)) last.remove_suffix(ext.size());
  return std::string(last);
}

std::string extname(std::string_view path) {
  const std::string last = basename(path);
  const std::size_t first = last.find_first_not_of('.');
  const std::size_t dot = last.rfind('.');
  if (first == std::string::npos || dot == std::string::npos || dot < first) return "";
  return last.substr(dot);
}

}  // namespace pathtext

namespace {

using nlohmann::json;

bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A string argument; nullopt (with no error) when it is optional and absent.
Result<std::optional<std::string>> stringArg(const Call& call, const char* key, bool required) {
  auto it = call.invocation.arguments.find(key);
  if (it == call.invocation.arguments.end() || (!required && it->is_null())) {
    if (required) return call.error("\"" + std::string(key) + "\" must be a string");
    return std::optional<std::string>{};
  }
  if (!it->is_string()) return call.error("\"" + std::string(key) + "\" must be a string");
  auto value = it->get<std::string>();
  if (hasNul(value)) return call.error("\"" + std::string(key) + "\" must not contain NUL");
  return std::optional<std::string>(std::move(value));
}

Result<std::string> pathArg(const Call& call) {
  auto path = stringArg(call, "path", true);
  if (!path) return path.error();
  return std::move(**path);
}

Result<std::vector<std::string>> pathsArg(const Call& call) {
  auto it = call.invocation.arguments.find("paths");
  const auto what = "\"paths\" must be a list of strings";
  if (it == call.invocation.arguments.end() || !it->is_array()) return call.error(what);
  std::vector<std::string> parts;
  for (const auto& part : *it) {
    if (!part.is_string()) return call.error(what);
    parts.push_back(part.get<std::string>());
    if (hasNul(parts.back())) return call.error("\"paths\" must not contain NUL");
  }
  return parts;
}

std::string kindNames() {
  std::string names;
  for (auto kind : allDirectoryKinds()) {
    if (!names.empty()) names += ", ";
    names += directoryKindName(kind);
  }
  return names;
}

Result<json> resolveDirectory(const PathParts& p, const Call& call) {
  auto name = stringArg(call, "directory", true);
  std::optional<DirectoryKind> kind;
  if (name) kind = directoryKindNamed(**name);
  if (!kind) return call.error("\"directory\" must be one of " + kindNames());
  auto path = stringArg(call, "path", false);
  if (!path) return path.error();

  std::string inside;
  if (*path) {
    inside = pathtext::normalize(**path);
    if (pathtext::isAbsolute(inside) || inside == ".." || inside.starts_with("../")) {
      return call.error("\"path\" must be relative and stay inside the directory");
    }
  }
  auto paths = PathService::create(p.runtime.baseDirectories(), p.identifier);
  if (!paths) return paths.error();
  const auto directory = paths->directory(*kind);
  if (!directory) return call.error("the user has no home directory");
  if (inside.empty() || inside == ".") return json(*directory);
  return json(directory->ends_with('/') ? *directory + inside : *directory + "/" + inside);
}

Result<json> resolve(const PathParts& /*p*/, const Call& call) {
  auto parts = pathsArg(call);
  if (!parts) return parts.error();
  std::string cwd;
  if (std::none_of(parts->begin(), parts->end(), [](const std::string& p) { return pathtext::isAbsolute(p); })) {
    std::error_code error;
    auto current = std::filesystem::current_path(error);
    if (error) return call.error("cannot read the current directory: " + error.message());
    cwd = current.string();
  }
  return json(pathtext::resolve(*parts, cwd));
}

// An operation of one "path" argument.
template <class F>
auto onPath(F f) {
  return [f](const PathParts& /*p*/, const Call& call) -> Result<json> {
    auto path = pathArg(call);
    if (!path) return path.error();
    return json(f(*path));
  };
}

}  // namespace

GroupDeclaration<PathParts> pathGroup() {
  return {
      .name = "path",
      .operations = {
          {"resolve_directory", Grant::ByDefault, resolveDirectory},
          {"resolve", Grant::ByDefault, resolve},
          {"normalize", Grant::ByDefault, onPath([](const std::string& path) { return pathtext::normalize(path); })},
          {"join", Grant::ByDefault,
           [](const PathParts& /*p*/, const Call& call) -> Result<json> {
             auto parts = pathsArg(call);
             if (!parts) return parts.error();
             return json(pathtext::join(*parts));
           }},
          {"dirname", Grant::ByDefault, onPath([](const std::string& path) { return pathtext::dirname(path); })},
          {"extname", Grant::ByDefault, onPath([](const std::string& path) { return pathtext::extname(path); })},
          {"basename", Grant::ByDefault,
           [](const PathParts& /*p*/, const Call& call) -> Result<json> {
             auto path = pathArg(call);
             if (!path) return path.error();
             auto ext = stringArg(call, "ext", false);
             if (!ext) return ext.error();
             return json(pathtext::basename(*path, ext->value_or("")));
           }},
          {"is_absolute", Grant::ByDefault, onPath([](const std::string& path) { return pathtext::isAbsolute(path); })},
      }};
}

}  // namespace webshell
