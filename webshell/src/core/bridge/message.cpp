#include <cstddef>
#include <string>
#include <string_view>

#include "webshell/bridge.hpp"

namespace webshell {
namespace {

Error invalid(std::string_view why) { return Error{"Invalid bridge message: " + std::string(why)}; }

// One pass before the parser sees anything: the text must be well-formed
// UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) and must
// not nest deeper than the limit. The parser would catch the first itself, but
// only with a message that quotes the input back.
std::optional<Error> prescan(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t n = 0;
      std::uint32_t cp = 0;
      if (c >= 0xC2 && c <= 0xDF) {
        n = 1, cp = c & 0x1F;
      } else if (c >= 0xE0 && c <= 0xEF) {
        n = 2, cp = c & 0x0F;
      } else if (c >= 0xF0 && c <= 0xF4) {
        n = 3, cp = c & 0x07;
      } else {
        return invalid("not valid UTF-8 (at byte " + std::to_string(i) + ")");
      }
      if (i + n >= text.size()) {
        return invalid("not valid UTF-8 (at byte " + std::to_string(i) + ")");
      }
      for (std::size_t k = 1; k <= n; ++k) {
        auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return invalid("not valid UTF-8 (at byte " + std::to_string(i) + ")");
        cp = (cp << 6) | (cc & 0x3F);
      }
      bool overlong = (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000);
      if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return invalid("not valid UTF-8 (at byte " + std::to_string(i) + ")");
      }
      escaped = false;
      i += n + 1;
      continue;
    }
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxBridgeNesting) {
        return invalid("nested deeper than " + std::to_string(kMaxBridgeNesting) + " levels");
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    ++i;
  }
  return std::nullopt;
}

Result<nlohmann::json> argsOf(nlohmann::json& message) {
  auto it = message.find("args");
  if (it == message.end()) return invalid("missing \"args\"");
  if (!it->is_object()) return invalid("\"args\" must be an object");
  return std::move(*it);
}

}  // namespace

Result<BridgeRequest> decodeBridgeRequest(std::string_view json) {
  if (json.size() > kMaxBridgeMessageBytes) {
    return invalid("larger than " + std::to_string(kMaxBridgeMessageBytes) + " bytes");
  }
  if (auto bad = prescan(json)) return *bad;

  nlohmann::json message;
  try {
    message = nlohmann::json::parse(json);
  } catch (const nlohmann::json::parse_error& e) {
    return invalid("not valid JSON (at byte " + std::to_string(e.byte) + ")");
  } catch (const nlohmann::json::exception&) {
    return invalid("not valid JSON");
  }

  if (!message.is_object()) return invalid("expected an object");
  auto cmd = message.find("command");
  if (cmd == message.end()) return invalid("missing \"command\"");
  if (!cmd->is_string()) return invalid("\"command\" must be a string");
  std::string command = cmd->get<std::string>();
  if (command.empty()) return invalid("\"command\" must not be empty");

  auto args = argsOf(message);
  if (!args) return args.error();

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
