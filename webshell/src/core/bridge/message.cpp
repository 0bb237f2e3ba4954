#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "webshell/bridge.hpp"

namespace webshell {
namespace {

Error invalid(std::string_view why) { return Error{"Invalid bridge message: " + std::string(why)}; }

// Why a text the parser refused was wrong, when it was not only its JSON:
// not well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF) or nested deeper than the limit, whichever comes first. The
// parser's own error would quote the input back. Run only after a refusal:
// a text the parser takes is well-formed UTF-8 already.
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

// Builds the value as the parser reads it, refusing at the first level
// beyond the limit so that a deep text costs no more than the limit. Long
// strings are taken from the parser's buffer rather than copied.
// The member names are the library's SAX interface.
// NOLINTBEGIN(readability-identifier-naming)
class ValueBuilder {  // NOLINT(bugprone-exception-escape): built before the parse's try
 public:
  using json = nlohmann::json;

  json root;
  bool tooDeep = false;
  std::optional<std::size_t> errorByte;

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(json::number_integer_t v) { return put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v); }
  bool number_float(json::number_float_t v, const json::string_t& /*text*/) { return put(v); }
  bool string(json::string_t& v) { return v.size() >= kTakeFrom ? put(std::move(v)) : put(v); }
  bool binary(json::binary_t& /*v*/) { return false; }  // not in JSON text
  bool start_object(std::size_t /*count*/) { return open(json::value_t::object); }
  bool start_array(std::size_t /*count*/) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& k) {
    member_ = &(*stack_.back()->get_ptr<json::object_t*>())[k];
    return true;
  }
  template <typename Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& e) {
    if constexpr (std::is_same_v<Exception, json::parse_error>) errorByte = e.byte;
    return false;
  }

 private:
  static constexpr std::size_t kTakeFrom = 256;

  template <typename V>
  json* place(V&& v) {
    if (stack_.empty()) {
      root = json(std::forward<V>(v));
      return &root;
    }
    if (json* parent = stack_.back(); parent->is_array()) {
      auto& items = *parent->get_ptr<json::array_t*>();
      items.emplace_back(std::forward<V>(v));
      return &items.back();
    }
    *member_ = json(std::forward<V>(v));
    return member_;
  }
  template <typename V>
  bool put(V&& v) {
    place(std::forward<V>(v));
    return true;
  }
  bool open(json::value_t type) {
    if (stack_.size() == kMaxBridgeNesting) {
      tooDeep = true;
      return false;
    }
    stack_.push_back(place(type));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<json*> stack_;
  json* member_ = nullptr;
};
// NOLINTEND(readability-identifier-naming)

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

  ValueBuilder builder;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(json.data(), json.data() + json.size(), &builder);
  } catch (const nlohmann::json::exception&) {
    parsed = false;
  }
  if (!parsed) {
    if (auto bad = prescan(json)) return *bad;
    if (builder.tooDeep) return invalid("nested deeper than " + std::to_string(kMaxBridgeNesting) + " levels");
    if (builder.errorByte) return invalid("not valid JSON (at byte " + std::to_string(*builder.errorByte) + ")");
    return invalid("not valid JSON");
  }
  nlohmann::json message = std::move(builder.root);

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
