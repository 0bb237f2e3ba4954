// The decision on one request: the key, the budget, the decoding, the
// origin and the grants, and the texts of its refusals.

#include <string>
#include <string_view>

#include "core/bridge/message.hpp"
#include "webshell/bridge.hpp"

namespace webshell {

std::string notAllowedText(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return text;
}

std::string unansweredBytesText(std::string_view webviewLabel, std::size_t limit) {
  std::string text = "too many bytes in unanswered messages for web view ";
  text += webviewLabel;
  text += " (at most " + std::to_string(limit) + ")";
  return text;
}

std::string notFoundText(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not found";
  return text;
}

BridgeOutcome decideBridgeRequest(const BridgeDecisionInputs& in, const BridgeMessage& message) {
  // 1. The key, before anything of the message is looked at.
  std::string_view body = message.body.view();
  if (body.size() <= BridgeKey::kTextLength || body[BridgeKey::kTextLength] != '\n' ||
      !in.key.matches(body.substr(0, BridgeKey::kTextLength))) {
    return DropRequest{};
  }
  // The text after the key line ends where the body does, so what the body
  // holds beyond its size may be read past it.
  const std::string_view json = body.substr(BridgeKey::kTextLength + 1);
  if (json.size() <= in.limits.messageBytes && in.unansweredBytes + body.size() > in.limits.unansweredBytes) {
    return RefuseRequest{unansweredBytesText(message.webviewLabel, in.limits.unansweredBytes)};
  }
  auto request = decodeBridgeRequestIn(json, message.body.readableAfter(), in.limits.messageBytes);
  if (!request) return RefuseRequest{request.error().message};

  // 2. and 3. The origin from the web view's record, then the grants.
  const RequestOrigin origin = in.origin ? *in.origin : messageOrigin(message, in.originRules);
  auto grantsOf = [&](const std::string& command) {
    return in.policy.findGrants(command, message.windowLabel, message.webviewLabel, origin);
  };

  return std::visit(
      [&](auto& r) -> BridgeOutcome {
        using R = std::decay_t<decltype(r)>;
        // 4. Group operations need grants; collecting a channel never does.
        if constexpr (std::is_same_v<R, ChannelCollectRequest>) {
          return CollectChannel{.channelId = r.channelId, .wait = r.wait};
        } else if constexpr (std::is_same_v<R, GroupOperationRequest>) {
          auto grants = grantsOf(r.command);
          if (!grants) return RefuseRequest{notAllowedText(r.command)};
          return ToGroup{.command = std::move(r.command),
                         .group = std::move(r.group),
                         .operation = std::move(r.operation),
                         .args = std::move(r.args),
                         .grants = std::move(*grants)};
        } else {
          // 5. The application's own commands from own content are not
          // checked unless the policy asks for it; the grants are looked up
          // only when they decide.
          bool unchecked = std::holds_alternative<OwnContent>(origin) && !in.policy.checkAppCommands;
          if (!unchecked && !grantsOf(r.command)) return RefuseRequest{notAllowedText(r.command)};
          return ToAppCommandHandler{.command = std::move(r.command), .args = std::move(r.args)};
        }
      },
      *request);
}

}  // namespace webshell
