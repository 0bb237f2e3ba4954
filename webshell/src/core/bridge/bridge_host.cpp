#include "core/bridge/bridge_host.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "core/bridge/json_codec.hpp"
#include "core/bridge/message.hpp"
#include "core/state/channels.hpp"
#include "embedded_scripts.hpp"
#include "webshell/app.hpp"

namespace webshell {
namespace {

void writeStderrLine(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::vector<OperationGroup> mergeGroups(std::vector<OperationGroup> in) {
  std::vector<OperationGroup> out;
  for (auto& group : in) {
    auto same = std::find_if(out.begin(), out.end(), [&](const OperationGroup& g) { return g.name == group.name; });
    if (same == out.end()) {
      out.push_back(std::move(group));
      continue;
    }
    std::vector<std::string_view> scripts = same->pageScripts;
    scripts.insert(scripts.end(), group.pageScripts.begin(), group.pageScripts.end());
    *same = std::move(group);
    same->pageScripts = std::move(scripts);
  }
  return out;
}

}  // namespace

// The byte counts stay for good, one per web view label, so that a message
// finds its count without making a string of its label.
class BridgeHost::Waiting {
 public:
  [[nodiscard]] std::size_t bytes(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = bytes_.find(label);
    return it == bytes_.end() ? 0 : it->second;
  }
  [[nodiscard]] std::size_t bytes(const std::size_t* counter) const {
    std::lock_guard lock(mutex_);
    return *counter;
  }
  std::size_t* counter(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = bytes_.find(label);
    if (it == bytes_.end()) it = bytes_.emplace(std::string(label), 0).first;
    return &it->second;
  }
  void add(std::size_t* counter, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    *counter += bytes;
  }
  void remove(std::size_t* counter, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    *counter -= bytes;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t, std::less<>> bytes_;
};

// One request between its decision and its answer: answered at most once,
// on the main thread, whichever thread answers; its message's bytes count as
// waiting until it is answered, or let go of unanswered. The handler's reply
// and the host's own answers (a refusal, a handler that threw) all go through
// the one object, so that a request costs one allocation for its state and
// one for the reply the handler gets.
class BridgeHost::Pending {
 public:
  Pending(BridgeResponder respond, std::shared_ptr<BridgeHost::Waiting> waiting, std::size_t* counter,
          std::size_t bytes)
      : respond_(std::move(respond)), waiting_(std::move(waiting)), counter_(counter), bytes_(bytes) {
    waiting_->add(counter_, bytes_);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() {
    if (!answered_.exchange(true)) waiting_->remove(counter_, bytes_);
  }

  static void answer(const AppHandle& app, const std::shared_ptr<Pending>& pending, BridgeReply reply) {
    if (pending->answered_.exchange(true)) return;
    pending->waiting_->remove(pending->counter_, pending->bytes_);
    if (app.onMainThread()) {
      pending->respond_(std::move(reply));
    } else {
      app.post([pending, reply = std::move(reply)]() mutable { pending->respond_(std::move(reply)); });
    }
  }

  // Encoded on whichever thread answers: the backend only passes the text
  // on, and gives it back (json_codec::recycle) once the engine has its copy.
  static Reply reply(const AppHandle& app, std::shared_ptr<Pending> pending) {
    return [app, pending = std::move(pending)](Result<nlohmann::json> result) {
      answer(app, pending,
             result ? BridgeReply{.kind = BridgeReply::Kind::Value, .text = json_codec::writeAnswer(result.value())}
                    : BridgeReply::refusal(result.error().message));
      if (result) emptyForDestruction(result.value());
    };
  }

  // A channel's answer is JSON text already.
  static TextReply textReply(const AppHandle& app, std::shared_ptr<Pending> pending) {
    return [app, pending = std::move(pending)](Result<std::string> result) {
      answer(app, pending,
             result ? BridgeReply{.kind = BridgeReply::Kind::Value, .text = std::move(result.value())}
                    : BridgeReply::refusal(result.error().message));
    };
  }

 private:
  BridgeResponder respond_;
  std::shared_ptr<BridgeHost::Waiting> waiting_;
  std::size_t* counter_;
  std::size_t bytes_;
  std::atomic<bool> answered_{false};
};

namespace {

std::vector<ScopeRule> scopesOf(const PermissionPolicy& policy, const ToGroup& request) {
  std::vector<ScopeRule> scopes;
  for (const auto& grant : request.grants) {
    if (!grant.scopeId) continue;
    if (auto it = policy.commandScopes.find(*grant.scopeId); it != policy.commandScopes.end())
      scopes.push_back(it->second);
  }
  if (auto it = policy.globalScopes.find(request.group); it != policy.globalScopes.end()) scopes.push_back(it->second);
  return scopes;
}

}  // namespace

Result<std::unique_ptr<BridgeHost>> BridgeHost::create(Options options) {
  if (!options.policy) return Error{"the bridge needs a permission policy"};
  if (!options.channels) return Error{"the bridge needs a channel store"};
  std::optional<BridgeKey> key = std::move(options.key);
  if (!key) {
    auto generated = BridgeKey::generate();
    if (!generated) return generated.error();
    key = std::move(generated.value());
  }
  return std::unique_ptr<BridgeHost>(new BridgeHost(std::move(options), std::move(*key)));
}

BridgeHost::BridgeHost(Options options, BridgeKey key)
    : policy_(options.policy),
      channels_(options.channels),
      originRules_(std::move(options.originRules)),
      groups_(mergeGroups(std::move(options.groups))),
      appCommands_(std::move(options.appCommands)),
      logLine_(options.logLine ? std::move(options.logLine) : writeStderrLine),
      key_(std::move(key)),
      limits_(options.limits),
      waiting_(std::make_shared<Waiting>()) {}

std::size_t BridgeHost::unansweredBytes(std::string_view webviewLabel) const { return waiting_->bytes(webviewLabel); }

std::vector<std::string> BridgeHost::initScripts() const {
  // The settings go in as a JSON literal, never spliced into code.
  const nlohmann::json settings{{"handler", kHandlerName}, {"key", key_.text()}};
  std::vector<std::string> out;
  out.push_back(std::string(scripts::bridge()) + "(" + settings.dump() + ");\n");
  for (const auto& group : groups_) {
    for (auto script : group.pageScripts) out.emplace_back(script);
  }
  return out;
}

const OperationGroup* BridgeHost::findGroup(std::string_view name) const {
  for (const auto& g : groups_) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

void BridgeHost::invoke(const AppHandle& app, const OperationHandler* handler, const std::string& command,
                        std::string operation, nlohmann::json arguments, std::vector<ScopeRule> scopes,
                        const BridgeMessage& message, const std::shared_ptr<Pending>& pending) {
  if (!handler || !*handler) {
    Pending::answer(app, pending, BridgeReply::refusal(notFoundText(command)));
    return;
  }
  Invocation inv{.operation = std::move(operation),
                 .arguments = std::move(arguments),
                 .windowLabel = message.windowLabel,
                 .webviewLabel = message.webviewLabel,
                 .scopes = std::move(scopes)};
  // A handler that throws answers the page with the failure instead of
  // letting the exception reach the toolkit's callback.
  try {
    (*handler)(app, inv, Pending::reply(app, pending));
    // The handler has its own copy of whatever it keeps.
    json_codec::takeBack(inv.arguments);
    emptyForDestruction(inv.arguments);
  } catch (const std::exception& e) {
    Pending::answer(app, pending, BridgeReply::refusal("Command " + command + " failed: " + e.what()));
  } catch (...) {
    Pending::answer(app, pending, BridgeReply::refusal("Command " + command + " failed"));
  }
}

void BridgeHost::drop(BridgeResponder respond) {
  logLine_("webshell: dropped a bridge request: the bridge key did not match");
  unanswered_.push_back(std::move(respond));
  if (unanswered_.size() > kMaxUnanswered) unanswered_.pop_front();
}

void BridgeHost::handle(const AppHandle& app, BridgeMessage message, BridgeResponder respond) {
  // One look-up of the web view's count serves the decision and the request.
  std::size_t* counter = waiting_->counter(message.webviewLabel);
  const RequestOrigin* origin = nullptr;
  if (!message.subFrame) {
    if (message.pageUrl != originAddress_ || originAddress_.empty()) {
      origin_ = messageOrigin(message, originRules_);
      originAddress_ = message.pageUrl;
    }
    origin = &origin_;
  }
  BridgeOutcome outcome = decideBridgeRequest(BridgeDecisionInputs{.policy = *policy_,
                                                                   .key = key_,
                                                                   .originRules = originRules_,
                                                                   .limits = limits_,
                                                                   .unansweredBytes = waiting_->bytes(counter),
                                                                   .origin = origin},
                                              message);

  if (std::holds_alternative<DropRequest>(outcome)) {
    drop(std::move(respond));
    return;
  }
  auto pending = std::make_shared<Pending>(std::move(respond), waiting_, counter, message.body.size());
  // The text stays until this returns, as the engine's own echo keeps it
  // until it has answered: freed once decoded, it left the engine making the
  // answer's strings in fresh memory (twice the faults of the floor's, 18 ms
  // a 16 MiB round trip). A handler that answers later does not keep it.
  if (auto* collect = std::get_if<CollectChannel>(&outcome)) {
    channels_->fetchText(collect->channelId, message.webviewLabel, collect->wait,
                         Pending::textReply(app, std::move(pending)));
    return;
  }

  std::visit(
      [&](auto& o) {
        using O = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<O, RefuseRequest>) {
          Pending::answer(app, pending, BridgeReply::refusal(std::move(o.text)));
        } else if constexpr (std::is_same_v<O, ToGroup>) {
          const OperationGroup* group = findGroup(o.group);
          const bool listed = group && std::find(group->operations.begin(), group->operations.end(), o.operation) !=
                                           group->operations.end();
          invoke(app, listed ? &group->invoke : nullptr, o.command, o.operation, std::move(o.args),
                 scopesOf(*policy_, o), message, pending);
        } else if constexpr (std::is_same_v<O, ToAppCommandHandler>) {
          invoke(app, &appCommands_, o.command, o.command, std::move(o.args), {}, message, pending);
        }
      },
      outcome);
}

}  // namespace webshell
