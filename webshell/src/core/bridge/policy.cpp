#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "webshell/bridge.hpp"
#include "webshell/policy.hpp"

namespace webshell {
namespace {

bool anyMatches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return globMatches(p, label); });
}

}  // namespace

std::optional<std::vector<GrantEntry>> PermissionPolicy::findGrants(std::string_view command,
                                                                    std::string_view windowLabel,
                                                                    std::string_view webviewLabel,
                                                                    const RequestOrigin& origin) const {
  if (denied.contains(command)) return std::nullopt;
  auto it = allowed.find(command);
  if (it == allowed.end()) return std::nullopt;

  // The page's address is parsed once, and only if a remote entry asks.
  const auto* remote = std::get_if<RemoteContent>(&origin);
  std::optional<Result<Url>> parsed;
  auto remoteMatches = [&](const RemoteCondition& condition) {
    if (!remote) return false;
    if (!parsed) parsed = Url::parse(remote->url);
    return parsed->ok() && urlPatternMatches(condition.urlPattern, parsed->value());
  };

  std::vector<GrantEntry> kept;
  for (const GrantEntry& entry : it->second) {
    bool originOk = std::visit(
        [&](const auto& condition) {
          using C = std::decay_t<decltype(condition)>;
          if constexpr (std::is_same_v<C, OwnContentCondition>) {
            return remote == nullptr;
          } else {
            return remoteMatches(condition);
          }
        },
        entry.origin);
    if (!originOk) continue;
    if (anyMatches(entry.webviewPatterns, webviewLabel) || anyMatches(entry.windowPatterns, windowLabel)) {
      kept.push_back(entry);
    }
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace webshell
