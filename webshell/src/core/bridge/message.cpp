#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/bridge/json_codec.hpp"
#include "core/bridge/message.hpp"
#include "webshell/bridge.hpp"

namespace webshell {
namespace {

Error invalid(std::string_view why) { return Error{"Invalid bridge message: " + std::string(why)}; }

Result<nlohmann::json> argsOf(nlohmann::json& message) {
  auto it = message.find("args");
  if (it == message.end()) return invalid("missing \"args\"");
  if (!it->is_object()) return invalid("\"args\" must be an object");
  return std::move(*it);
}

// Deep enough for a request's arguments and a handler's answer of a few
// levels; the recursion stays this short whatever the value's depth.
constexpr int kEmptiedLevels = 4;

void emptyLevels(nlohmann::json& value, int levels) {
  if (levels == 0) return;
  if (value.is_object()) {
    auto& members = value.get_ref<nlohmann::json::object_t&>();
    for (auto& member : members) emptyLevels(member.second, levels - 1);
    members.clear();
  } else if (value.is_array()) {
    auto& items = value.get_ref<nlohmann::json::array_t&>();
    for (auto& item : items) emptyLevels(item, levels - 1);
    items.clear();
  }
}

}  // namespace

void emptyForDestruction(nlohmann::json& value) { emptyLevels(value, kEmptiedLevels); }

Result<BridgeRequest> decodeBridgeRequest(std::string_view json, std::size_t maxBytes) {
  return decodeBridgeRequestIn(json, 0, maxBytes);
}

Result<BridgeRequest> decodeBridgeRequestIn(std::string_view json, std::size_t readableAfter, std::size_t maxBytes) {
  if (json.size() > maxBytes) return invalid("larger than " + std::to_string(maxBytes) + " bytes");

  auto read = json_codec::read({.text = json, .readableAfter = readableAfter}, kMaxBridgeNesting);
  if (!read) return invalid(read.error().message);
  nlohmann::json message = std::move(read.value());

  if (!message.is_object()) return invalid("expected an object");
  auto cmd = message.find("command");
  if (cmd == message.end()) return invalid("missing \"command\"");
  if (!cmd->is_string()) return invalid("\"command\" must be a string");
  std::string command = std::move(cmd->get_ref<std::string&>());
  if (command.empty()) return invalid("\"command\" must not be empty");

  auto args = argsOf(message);
  if (!args) return args.error();
  emptyForDestruction(message);

  if (command == kChannelFetchCommand) {
    auto id = args->find("id");
    if (id == args->end() || !id->is_number_unsigned()) {
      return invalid("\"args.id\" must be a channel number");
    }
    bool wait = false;
    if (auto w = args->find("wait"); w != args->end()) {
      if (!w->is_boolean()) return invalid("\"args.wait\" must be a boolean");
      wait = w->get<bool>();
    }
    return BridgeRequest{
        ChannelCollectRequest{.command = std::move(command), .channelId = id->get<std::uint64_t>(), .wait = wait}};
  }
  if (auto colon = command.find(':'); colon != std::string::npos) {
    std::string group = command.substr(0, colon);
    std::string operation = command.substr(colon + 1);
    return BridgeRequest{GroupOperationRequest{.command = std::move(command),
                                               .group = std::move(group),
                                               .operation = std::move(operation),
                                               .args = std::move(*args)}};
  }
  return BridgeRequest{AppCommandRequest{.command = std::move(command), .args = std::move(*args)}};
}

}  // namespace webshell
