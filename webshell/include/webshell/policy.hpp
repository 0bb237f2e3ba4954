#pragma once

/// @file
/// The permission policy: which pages may send which commands.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace webshell {

/// A request from the application's own content.
struct OwnContent {
  /// Always equal.
  bool operator==(const OwnContent&) const = default;
};
/// A request from a remote page.
struct RemoteContent {
  std::string url;  ///< the page's full address
  /// The same address.
  bool operator==(const RemoteContent&) const = default;
};
/// The page that sent a request: the application's own content, or a remote
/// page together with its full address.
using RequestOrigin = std::variant<OwnContent, RemoteContent>;

/// A grant entry for the application's own content.
struct OwnContentCondition {};
/// A grant entry for remote pages whose address matches a URL pattern.
struct RemoteCondition {
  std::string urlPattern;  ///< `"<scheme>://<host>[:<port>][<path>]"` (webshell/bridge.hpp)
};
/// Who a grant entry holds for, by origin: own content, or remote pages whose
/// address matches a URL pattern.
using OriginCondition = std::variant<OwnContentCondition, RemoteCondition>;

/// One entry of a grant: whose requests it admits. It holds for a request
/// whose origin meets its condition and whose window or web view label a
/// pattern matches.
struct GrantEntry {
  OriginCondition origin;                    ///< own content, or remote pages by pattern
  std::vector<std::string> windowPatterns;   ///< globs of window labels
  std::vector<std::string> webviewPatterns;  ///< globs of web-view labels
  std::optional<std::uint64_t> scopeId;      ///< the scope (commandScopes) the operation may use
};

/// What an operation may touch: entries allowed and denied, whose form is
/// the operation's (webshell/shell.hpp for the shell's).
struct ScopeRule {
  std::vector<nlohmann::json> allow;  ///< what may be used
  std::vector<nlohmann::json> deny;   ///< what may not, whatever allow says
};

/// What a group could grant: named rules and a default set. Carried for
/// completeness; no decision reads it.
struct CatalogueGroup {
  std::vector<std::string> rules;       ///< `"allow-<operation>"`, one per operation
  std::vector<std::string> defaultSet;  ///< the rules that a grant need not name
};

/// Keys are commands exactly as a page sends them (see bridge.hpp for the text
/// form). Built once, then only read.
struct PermissionPolicy {
  /// What the groups could grant, by group (groupCatalogue()).
  std::map<std::string, CatalogueGroup, std::less<>> catalogue;
  /// The grants, by command: who may send it.
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
  /// Commands refused from everywhere.
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
  /// Scopes, by the id that grant entries name.
  std::map<std::uint64_t, ScopeRule> commandScopes;
  /// Scopes by group, added to every request of that group.
  std::map<std::string, ScopeRule, std::less<>> globalScopes;
  /// Whether the application's own commands need grants from own content
  /// too (from remote pages they always do).
  bool checkAppCommands = false;

  /// The entries that admit this request, or nothing when it is refused:
  /// ```
  ///   1. a command that `denied` holds is refused, from every origin and for
  ///      every window (the entries under it are not consulted);
  ///   2. otherwise, of the entries that `allowed` holds for the command, those
  ///      whose origin condition matches the origin and of which a web-view
  ///      pattern matches webviewLabel or a window pattern matches
  ///      windowLabel; nothing if none is left;
  ///   3. otherwise nothing.
  /// ```
  /// Patterns use the glob syntax of bridge.hpp.
  [[nodiscard]] std::optional<std::vector<GrantEntry>> findGrants(std::string_view command,
                                                                  std::string_view windowLabel,
                                                                  std::string_view webviewLabel,
                                                                  const RequestOrigin& origin) const;
};

}  // namespace webshell
