#pragma once

/// @file
/// The message bridge between web content and the process: patterns, the
/// origin of a request, the bridge key, message decoding and the decision on
/// one request. Everything here is portable and free of side effects; the
/// backend delivers messages and carries out the decision.
///
/// Wire form. A page's bridge script posts one text per request:
///
/// ```
///   <bridge key, 32 lowercase hex digits> "\n" <JSON object>
/// ```
///
/// with the object `{"command": <text>, "args": <object>}`. The key comes first
/// so that a request without it is dropped before any parsing.
///
/// Command text form. A command that contains ":" names a group operation,
/// `"<group>:<operation>"`, split at the first ":": "window:set_title",
/// "event:listen", "shell:open". A command without ":" is an application
/// command, named as the application registered it. The policy's keys are
/// these texts exactly as sent. "channel:fetch" is the internal operation
/// that collects what the process has queued on a response channel of the
/// requesting web view; its args are `{"id": <channel number>, "wait"?: bool}`
/// (the answer's form is in webshell/events.hpp).
///
/// Glob syntax, for label patterns and for the parts of URL patterns:
/// ```
///   *   any run of characters, including none
///   ?   exactly one character (one UTF-8 code point)
///   \c  the character c itself (so "\*" is a literal star)
///   anything else stands for itself; matching is case-sensitive and covers
///   the whole text.
/// ```
///
/// URL patterns, for remote grants: `"<scheme>://<host>[:<port>][<path>]"`.
/// Each part is a glob matched against the same part of the page's parsed
/// address, never against the address as one text, so "*.example.com" cannot
/// be satisfied by a path or a user-info part that merely contains it.
/// ```
///   scheme  matched against the lower-case scheme
///   host    matched against the lower-case host; "[...]" for IPv6
///   port    absent: only the scheme's default port; "*": any port
///   path    absent: any path; otherwise matched against the path followed
///           by "?" and the query when there is one. The fragment plays no
///           part, nor does any user-info.
/// ```
/// A pattern without "://" and an address without an authority match nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/assets.hpp"
#include "webshell/policy.hpp"
#include "webshell/result.hpp"
#include "webshell/url.hpp"

namespace webshell {

// --- Patterns ---------------------------------------------------------------

/// Matches a whole text against a glob (syntax above).
[[nodiscard]] bool globMatches(std::string_view pattern, std::string_view text);

/// Matches a page address against a URL pattern (syntax above).
[[nodiscard]] bool urlPatternMatches(std::string_view pattern, std::string_view address);
/// The same for an address that is parsed already.
[[nodiscard]] bool urlPatternMatches(std::string_view pattern, const Url& address);

// --- Origin -----------------------------------------------------------------

/// What decides that a page is the application's own content.
struct OriginRules {
  /// The private scheme that serves the compiled-in web content.
  SchemeRoot schemeRoot;
  /// The application's base address: a web address when the content source
  /// names one, otherwise (nullopt) the scheme root.
  std::optional<Url> baseAddress;
  /// Schemes for which the application or a facility registered a content
  /// handler of its own.
  std::vector<std::string> contentSchemes;
};

/// The origin of a request, from the web view's own record of the page's
/// address. Own content when the address passes any one of three tests: its
/// scheme is the private scheme and its host the scheme root's host; it has the
/// base address's scheme and authority, so that it can be written relative to
/// it; or its scheme has a content handler of the application's own. Any other
/// address, including one that does not parse, is remote with its full text.
[[nodiscard]] RequestOrigin requestOrigin(std::string_view pageUrl, const OriginRules& rules);

// --- Bridge key -------------------------------------------------------------

/// A per-launch secret that the bridge script carries and every request must
/// show. Never printed.
class BridgeKey {
 public:
  static constexpr std::size_t kBytes = 16;  ///< 128 bits
  /// The key's text: two hex digits a byte.
  static constexpr std::size_t kTextLength = kBytes * 2;

  /// From the system's random source.
  static Result<BridgeKey> generate();
  /// From given bytes (generate() draws them from the system).
  static BridgeKey fromBytes(const std::array<std::uint8_t, kBytes>& bytes);

  /// Lower-case hex, kTextLength characters.
  [[nodiscard]] const std::string& text() const { return text_; }

  /// Compares in time that depends only on the candidate's length, never on
  /// where the first difference is.
  [[nodiscard]] bool matches(std::string_view candidate) const;

 private:
  explicit BridgeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// --- Requests ---------------------------------------------------------------

/// The JSON part of a message is refused beyond this nesting of arrays and
/// objects, and beyond BridgeLimits::messageBytes.
inline constexpr std::size_t kMaxBridgeNesting = 64;

inline constexpr std::size_t kDefaultBridgeMessageBytes = std::size_t{64} << 20;      ///< 64 MiB
inline constexpr std::size_t kDefaultBridgeUnansweredBytes = std::size_t{256} << 20;  ///< 256 MiB

/// What the bridge takes from the pages of one application (Builder::bridge).
struct BridgeLimits {
  /// A message's JSON beyond this many bytes is refused.
  std::size_t messageBytes = kDefaultBridgeMessageBytes;
  /// The messages of one web view that were read and not yet answered hold
  /// at most this many bytes together; a message that would pass it is
  /// refused (a page that keeps requests waiting cannot grow the process).
  std::size_t unansweredBytes = kDefaultBridgeUnansweredBytes;
  /// Both bounds equal.
  bool operator==(const BridgeLimits&) const = default;
};

/// The name of the script message handler that the bridge script posts to.
inline constexpr std::string_view kBridgeHandlerName = "webshell";

/// The internal operation that collects a response channel's queued data.
inline constexpr std::string_view kChannelFetchCommand = "channel:fetch";

/// A request for a group's operation, `"<group>:<operation>"`.
struct GroupOperationRequest {
  std::string command;    ///< as sent
  std::string group;      ///< before the first ":"
  std::string operation;  ///< after it
  nlohmann::json args;    ///< an object
};
/// A request to collect a response channel (`channel:fetch`).
struct ChannelCollectRequest {
  std::string command;          ///< as sent
  std::uint64_t channelId = 0;  ///< the channel's number
  bool wait = false;            ///< whether to wait for an item when none is queued
};
/// A request for one of the application's own commands.
struct AppCommandRequest {
  std::string command;  ///< as sent: the command's name
  nlohmann::json args;  ///< an object
};
/// A decoded request, by what it asks for.
using BridgeRequest = std::variant<GroupOperationRequest, ChannelCollectRequest, AppCommandRequest>;

/// Decodes the JSON part of a message. A refusal's text says what was wrong
/// and never repeats the input.
[[nodiscard]] Result<BridgeRequest> decodeBridgeRequest(std::string_view json,
                                                        std::size_t maxBytes = kDefaultBridgeMessageBytes);

// --- Decision ---------------------------------------------------------------

/// The refusal of a request that the policy does not admit:
/// `"Command <command> not allowed by ACL"`.
std::string notAllowedText(std::string_view command);
/// The answer to a command that nothing serves: `"Command <command> not found"`.
std::string notFoundText(std::string_view command);

/// A frame inside the page, as the web engine records it, for a message that
/// such a frame posted. Its origin is the engine's security origin: scheme,
/// host, and the port, 0 for the scheme's default; an opaque origin (a
/// sandboxed frame) has an empty scheme.
struct SubFrame {
  std::string address;           ///< the frame's current address
  std::string originScheme;      ///< the security origin's scheme; empty when opaque
  std::string originHost;        ///< the security origin's host
  std::uint16_t originPort = 0;  ///< the security origin's port; 0 for the scheme's default
};

/// A message's text as the platform handed it over: a string of its own, or
/// bytes the platform made, held as they are (a large message is not copied
/// on its way in).
class BridgeText {
 public:
  BridgeText() = default;  ///< empty
  /// A text of its own.
  BridgeText(std::string text) : own_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  /// A copy of a C string.
  BridgeText(const char* text) : own_(text) {}  // NOLINT(google-explicit-constructor)
  /// The bytes stay valid while `owner` lives; the text keeps it.
  static BridgeText adopt(std::string_view bytes, std::shared_ptr<const void> owner) {
    BridgeText t;
    t.adopted_ = bytes;
    t.owner_ = std::move(owner);
    return t;
  }

  /// The text.
  [[nodiscard]] std::string_view view() const { return owner_ ? adopted_ : std::string_view(own_); }
  /// The text.
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  /// The text's length in bytes.
  [[nodiscard]] std::size_t size() const { return view().size(); }
  /// Bytes of the same buffer after the text that may be read.
  [[nodiscard]] std::size_t readableAfter() const { return owner_ ? 0 : own_.capacity() - own_.size(); }
  /// Byte for byte.
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  std::string own_;
  std::string_view adopted_;
  std::shared_ptr<const void> owner_;
};

/// One message as the backend received it, on both sides of the seam.
struct BridgeMessage {
  std::string windowLabel;   ///< the window that holds the web view
  std::string webviewLabel;  ///< the web view whose page posted it
  std::string pageUrl;       ///< the web view's own record of the page's address, never the page's word
  BridgeText body;           ///< the text as posted
  /// Set when a frame other than the page's top frame posted it.
  std::optional<SubFrame> subFrame;
};

/// The origin of one message. The top frame's is the page's (requestOrigin
/// of pageUrl). A sub-frame's is its own, never the page's: from its
/// security origin, with the frame's address standing for it when the two
/// agree on scheme, host and port (so that a pattern's path can match);
/// an opaque origin is remote.
[[nodiscard]] RequestOrigin messageOrigin(const BridgeMessage& message, const OriginRules& rules);

/// The answer to one message, ready for the platform: a JSON text that the
/// page's pending result resolves with, or a refusal text that it rejects with.
struct BridgeReply {
  /// Whether the page's promise resolves or rejects.
  enum class Kind { Value, Refusal };
  Kind kind = Kind::Value;  ///< resolves or rejects
  std::string text;         ///< the JSON text of the value, or the refusal's text

  /// Text in the value that is not UTF-8 is replaced, so an answer is always
  /// well-formed JSON.
  static BridgeReply value(const nlohmann::json& value);
  /// A refusal with this text.
  static BridgeReply refusal(std::string text);
  /// A handler's result: its value, or its error's message as a refusal.
  static BridgeReply from(const Result<nlohmann::json>& result);
  /// Kind and text equal.
  bool operator==(const BridgeReply&) const = default;

  /// A refusal as the platform's error message carries it: a JSON string in
  /// ASCII, which the bridge script decodes. The platforms take the message
  /// as a C string or re-encode it, and a refusal names the command exactly
  /// as sent, NUL characters and all.
  [[nodiscard]] std::string refusalMessage() const;
};

/// Drops the request: no answer at all (a message without the right key).
struct DropRequest {};
/// Refuses the request with a text.
struct RefuseRequest {
  std::string text;  ///< what the page's promise rejects with
};
/// Hands the request to the group that lists the operation.
struct ToGroup {
  std::string command;             ///< as sent
  std::string group;               ///< the group's name
  std::string operation;           ///< the operation's name
  nlohmann::json args;             ///< an object
  std::vector<GrantEntry> grants;  ///< the entries that admitted it, for their scopes
};
/// Hands the request to the application's command of that name.
struct ToAppCommandHandler {
  std::string command;  ///< the command's name
  nlohmann::json args;  ///< an object
};
/// Answers with what a response channel of the web view holds.
struct CollectChannel {
  std::uint64_t channelId = 0;  ///< the channel's number
  bool wait = false;            ///< whether to wait for an item when none is queued
};
/// What to do with one request: the decision's outcome.
using BridgeOutcome = std::variant<DropRequest, RefuseRequest, ToGroup, ToAppCommandHandler, CollectChannel>;

/// What decides a request, beside the message.
struct BridgeDecisionInputs {
  const PermissionPolicy& policy;  ///< the grants
  const BridgeKey& key;            ///< this launch's key
  const OriginRules& originRules;  ///< what is own content
  BridgeLimits limits{};           ///< the application's bounds
  /// What the web view's messages read and not yet answered hold already.
  std::size_t unansweredBytes = 0;
  /// The message's origin (messageOrigin's), when the caller has it already.
  const RequestOrigin* origin = nullptr;
};

/// `"too many bytes in unanswered messages for web view <label> (at most <n>)"`
std::string unansweredBytesText(std::string_view webviewLabel, std::size_t limit);

/// Decides one request, in order: the key (else drop); a message within the
/// size limit that would take the web view's unanswered messages past their
/// budget is refused with unansweredBytesText; decoding (else refuse with
/// what was wrong); the origin; findGrants; then a group operation passes
/// with grants and the channel collection always, an application command from
/// own content goes to the handler unchecked unless the policy checks them,
/// and everything else needs grants. Refusals carry notAllowedText. The
/// origin is messageOrigin's.
[[nodiscard]] BridgeOutcome decideBridgeRequest(const BridgeDecisionInputs& inputs, const BridgeMessage& message);

}  // namespace webshell
