#pragma once

// The core side of the bridge: takes a message as the backend received it,
// decides it, and carries the decision out (a group, the application's
// command handler, a channel, a refusal, or nothing). The backend only
// delivers messages and replies.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.hpp"
#include "webshell/bridge.hpp"
#include "webshell/groups.hpp"

namespace webshell {

class ChannelStore;

class BridgeHost {
 public:
  // The name of the script message handler the bridge script posts to.
  static constexpr std::string_view kHandlerName = kBridgeHandlerName;
  // Requests dropped for a wrong key are held unanswered, up to this many;
  // beyond it the oldest is released, which lets the platform settle it
  // with its empty default (a page cannot grow the process this way).
  static constexpr std::size_t kMaxUnanswered = 256;

  struct Options {
    const PermissionPolicy* policy = nullptr;  // outlives the host
    ChannelStore* channels = nullptr;          // outlives the host; collections go there
    OriginRules originRules;
    // Built-in groups first, then the facilities'. A later group with the
    // name of an earlier one takes its place, keeping the earlier one's page
    // scripts ahead of its own.
    std::vector<OperationGroup> groups;
    // Application commands, as an Invocation whose operation is the command.
    OperationHandler appCommands;                        // none: every command is not found
    std::function<void(std::string_view line)> logLine;  // none: standard error
    std::optional<BridgeKey> key;                        // none: a new one from the random source
    BridgeLimits limits;
  };

  static Result<std::unique_ptr<BridgeHost>> create(Options options);

  [[nodiscard]] const BridgeKey& key() const { return key_; }
  [[nodiscard]] const std::vector<OperationGroup>& groups() const { return groups_; }

  // The bridge script with its settings, then every group's page scripts.
  [[nodiscard]] std::vector<std::string> initScripts() const;

  // Main thread. Calls respond exactly once, now or later, unless the
  // request is dropped; replies from other threads are posted back. The
  // message's text is let go of when this returns, however late the answer.
  void handle(const AppHandle& app, BridgeMessage message, BridgeResponder respond);

  // The bytes of the web view's messages that were read and wait for their
  // answers (the budget of BridgeLimits::unansweredBytes).
  [[nodiscard]] std::size_t unansweredBytes(std::string_view webviewLabel) const;

  // What the web views' waiting messages hold, counted until each is
  // answered or let go of, on whichever thread that happens.
  class Waiting;

 private:
  // One request between its decision and its answer.
  class Pending;

  BridgeHost(Options options, BridgeKey key);
  void drop(BridgeResponder respond);
  const OperationGroup* findGroup(std::string_view name) const;
  // Hands the request to the handler, or answers not found without one.
  void invoke(const AppHandle& app, const OperationHandler* handler, const std::string& command, std::string operation,
              nlohmann::json arguments, std::vector<ScopeRule> scopes, const BridgeMessage& message,
              const std::shared_ptr<Pending>& pending);

  const PermissionPolicy* policy_;
  ChannelStore* channels_;
  OriginRules originRules_;
  std::vector<OperationGroup> groups_;
  OperationHandler appCommands_;
  std::function<void(std::string_view)> logLine_;
  BridgeKey key_;
  BridgeLimits limits_;
  std::deque<BridgeResponder> unanswered_;
  std::shared_ptr<Waiting> waiting_;
  // The origin of the last top frame's address: a page sends many messages
  // from one address.
  std::string originAddress_;
  RequestOrigin origin_;
};

}  // namespace webshell
