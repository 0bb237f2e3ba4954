// The answer to a page, encoded for the platform: a value's JSON text, or a
// refusal's text and the form in which the platforms carry it.

#include <string>
#include <utility>

#include "core/bridge/json_codec.hpp"
#include "webshell/bridge.hpp"

namespace webshell {

BridgeReply BridgeReply::value(const nlohmann::json& value) {
  return BridgeReply{.kind = Kind::Value, .text = json_codec::write(value)};
}

BridgeReply BridgeReply::refusal(std::string text) {
  return BridgeReply{.kind = Kind::Refusal, .text = std::move(text)};
}

std::string BridgeReply::refusalMessage() const { return json_codec::writeAsciiString(text); }

BridgeReply BridgeReply::from(const Result<nlohmann::json>& result) {
  return result ? value(result.value()) : refusal(result.error().message);
}

}  // namespace webshell
