#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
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

struct PermissionPolicy {
  std::map<std::string, CatalogueGroup> catalogue;
  std::map<std::string, std::vector<GrantEntry>> allowed;
  std::map<std::string, std::vector<GrantEntry>> denied;
  std::map<std::uint64_t, ScopeRule> commandScopes;
  std::map<std::string, ScopeRule> globalScopes;
  bool checkAppCommands = false;
};

}  // namespace webshell
