#pragma once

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

// The page that sent a request: the application's own content, or a remote
// page together with its full address.
struct OwnContent {
  bool operator==(const OwnContent&) const = default;
};
struct RemoteContent {
  std::string url;
  bool operator==(const RemoteContent&) const = default;
};
using RequestOrigin = std::variant<OwnContent, RemoteContent>;

// Who a grant entry holds for, by origin: own content, or remote pages whose
// address matches a URL pattern.
struct OwnContentCondition {};
struct RemoteCondition {
  std::string urlPattern;
};
using OriginCondition = std::variant<OwnContentCondition, RemoteCondition>;

struct GrantEntry {
  OriginCondition origin;
  std::vector<std::string> windowPatterns;
  std::vector<std::string> webviewPatterns;
  std::optional<std::uint64_t> scopeId;
};

struct ScopeRule {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// What a group could grant: named rules and a default set. Carried for
// completeness; no decision reads it.
struct CatalogueGroup {
  std::vector<std::string> rules;
  std::vector<std::string> defaultSet;
};

// Keys are commands exactly as a page sends them (see bridge.hpp for the text
// form). Built once, then only read.
struct PermissionPolicy {
  std::map<std::string, CatalogueGroup, std::less<>> catalogue;
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
  std::map<std::uint64_t, ScopeRule> commandScopes;
  std::map<std::string, ScopeRule, std::less<>> globalScopes;
  bool checkAppCommands = false;

  // The entries that admit this request, or nothing when it is refused:
  //   1. a command that `denied` holds is refused, from every origin and for
  //      every window (the entries under it are not consulted);
  //   2. otherwise, of the entries that `allowed` holds for the command, those
  //      whose origin condition matches the origin and of which a web-view
  //      pattern matches webviewLabel or a window pattern matches
  //      windowLabel; nothing if none is left;
  //   3. otherwise nothing.
  // Patterns use the glob syntax of bridge.hpp.
  [[nodiscard]] std::optional<std::vector<GrantEntry>> findGrants(std::string_view command,
                                                                  std::string_view windowLabel,
                                                                  std::string_view webviewLabel,
                                                                  const RequestOrigin& origin) const;
};

}  // namespace webshell
