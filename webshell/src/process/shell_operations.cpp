#include "process/shell_operations.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/groups/group.hpp"
#include "embedded_scripts.hpp"
#include "process/internal.hpp"
#include "webshell/shell.hpp"

namespace webshell {
namespace {

using nlohmann::json;

Error badArguments(const Call& call, std::string_view what) {
  return Error{"invalid arguments for " + std::string(call.group) + " " + call.invocation.operation + ": " +
               std::string(what)};
}

// The page names a scope entry and its arguments; the scopes decide what runs.
Result<process::Command> scopedCommand(const ShellState& shell, const Call& call) {
  const json& a = call.invocation.arguments;
  if (!a.is_object() || !a.contains("name") || !a["name"].is_string()) return badArguments(call, "name");
  // The working directory is the scope entry's: a page that chose it could
  // change which program a relative "cmd" names.
  if (a.contains("cwd")) return badArguments(call, "cwd comes from the scope");
  std::vector<std::string> args;
  if (a.contains("args")) {
    if (!a["args"].is_array()) return badArguments(call, "args");
    for (const auto& v : a["args"]) {
      if (!v.is_string()) return badArguments(call, "args");
      args.push_back(v.get<std::string>());
    }
  }
  auto line = resolveShellCommand(call.invocation.scopes, a["name"].get<std::string>(), args);
  if (!line.ok()) return line.error();
  process::Command command = shell.command(line->program).args(std::move(line->args));
  if (line->cwd) command.currentDir(*line->cwd);
  // In a group of its own, so that stopping it stops all it started.
  command.endGrace(kWebChildEndGrace).processGroup(process::ProcessGroup::Own);
  return command;
}

Result<pid_t> pidArgument(const Call& call) {
  const json& a = call.invocation.arguments;
  if (!a.is_object() || !a.contains("pid") || !a["pid"].is_number_integer()) return badArguments(call, "pid");
  auto pid = a["pid"].get<long long>();
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return badArguments(call, "pid");
  return static_cast<pid_t>(pid);
}

json terminationJson(const process::Terminated& ended) {
  return json{{"code", ended.code ? json(*ended.code) : json(nullptr)},
              {"signal", ended.signal ? json(*ended.signal) : json(nullptr)}};
}

// Runs a child to its end off the main thread and answers on the main thread.
void execute(ShellState& state, const ShellHost& host, const Call& call, const process::Command& command,
             const Reply& reply) {
  std::optional<process::Receiver> events;
  auto child =
      state.startTracked(call.invocation.webviewLabel, ShellState::Reach::AnswerOnly, [&]() -> Result<process::Child> {
        auto started = command.start();
        if (!started.ok()) return started.error();
        events.emplace(std::move(started->events));
        return std::move(started->child);
      });
  if (!child.ok()) {
    reply(child.error());
    return;
  }
  (*child)->closeStdin();
  auto work = [post = host.post, child = child.value(),
               events = std::make_shared<process::Receiver>(std::move(*events)), reply] {
    std::string out, err;
    const char* overflow = nullptr;  // the stream that went past the bound
    json result;
    auto keep = [&](std::string& into, const std::string& line, const char* stream) {
      if (overflow) return;
      if (into.size() + line.size() + 1 > kMaxExecuteOutput) {
        overflow = stream;
        (void)child->kill();  // read on until it has ended
        return;
      }
      into.append(line).push_back('\n');
    };
    while (auto event = events->recv()) {
      if (auto* line = std::get_if<process::StdoutLine>(&*event)) {
        keep(out, line->text, "standard output");
      } else if (auto* line = std::get_if<process::StderrLine>(&*event)) {
        keep(err, line->text, "standard error");
      } else if (auto* ended = std::get_if<process::Terminated>(&*event)) {
        result = terminationJson(*ended);
      }
    }
    Result<json> answer = json(nullptr);
    if (overflow) {
      answer = Error{"the program's " + std::string(overflow) + " went past " +
                     std::to_string(kMaxExecuteOutput >> 20) + " MiB; it was killed"};
    } else {
      result["stdout"] = std::move(out);
      result["stderr"] = std::move(err);
      answer = std::move(result);
    }
    post([reply, answer = std::move(answer)] { reply(answer); });
  };
  if (auto spawned = process::spawnThread(work); !spawned.ok()) {
    // Nobody would ever collect its result: stop it rather than leave it.
    (void)(*child)->kill();
    reply(spawned.error());
  }
}

// How many of a child's lines at most go to a page's channel in one step.
constexpr std::size_t kSpawnSlice = 128;

json eventJson(process::Event& event) {
  return std::visit(
      [](auto& e) -> json {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, process::StdoutLine>) return json{{"stdout", std::move(e.text)}};
        if constexpr (std::is_same_v<E, process::StderrLine>) return json{{"stderr", std::move(e.text)}};
        if constexpr (std::is_same_v<E, process::ReadError>) return json{{"error", std::move(e.message)}};
        if constexpr (std::is_same_v<E, process::Terminated>) return json{{"terminated", terminationJson(e)}};
      },
      event);
}

// Starts a child whose events go, in order, straight to a channel of the page
// that asked: the channel's bound is the only one, and what does not fit is
// counted there as dropped.
void spawn(ShellState& state, const ShellHost& host, const Call& call, const process::Command& command,
           const Reply& reply) {
  if (!host.openChannel) {
    reply(Error{"no channel for the child's output"});
    return;
  }
  // The lines of one read go to the channel a slice at a time: one lock of
  // its store and at most one answer to a waiting collection per slice. Not
  // the whole read at once: a read can hold more short lines than the
  // channel holds items, and a page that collects as soon as it is answered
  // could then never take more than the channel's worth of each read.
  auto sinkInto = [](const ResponseChannel& out) {
    return [out](std::span<process::Event> events) {
      std::vector<json> items;
      items.reserve(std::min(events.size(), kSpawnSlice));
      for (auto& event : events) {
        if (std::holds_alternative<process::Terminated>(event)) {
          // The end comes alone, after everything else.
          out.close(eventJson(event));
          return process::Delivery::Enough;
        }
        items.push_back(eventJson(event));
        if (items.size() == kSpawnSlice) {
          // Nobody collects any more: the child's output is read and
          // dropped by the facility from here on.
          if (out.sendAll(items) == ChannelSend::Closed) return process::Delivery::Enough;
          items.clear();
        }
      }
      if (items.empty()) return process::Delivery::More;
      return out.sendAll(items) == ChannelSend::Closed ? process::Delivery::Enough : process::Delivery::More;
    };
  };
  // The channel is opened only once the child has a place, so that a refusal
  // leaves no channel behind.
  std::optional<ResponseChannel> channel;
  auto child =
      state.startTracked(call.invocation.webviewLabel, ShellState::Reach::ByPid, [&]() -> Result<process::Child> {
        auto opened = host.openChannel(call.invocation.webviewLabel);
        if (!opened.ok()) return opened.error();
        channel = opened.value();
        auto started = command.start(sinkInto(*channel));
        if (!started.ok()) channel->close();
        return started;
      });
  if (!child.ok()) {
    reply(child.error());
    return;
  }
  reply(json{{"pid", (*child)->pid()}, {"channel", channel->id()}});
}

Result<json> open(const ShellParts& p, const Call& call) {
  const json& a = call.invocation.arguments;
  if (!a.is_object() || !a.contains("path") || !a["path"].is_string()) return badArguments(call, "path");
  // Opening with a named program is not offered: what runs is always the
  // user's default handler for the address's scheme.
  if (a.contains("with") && !a["with"].is_null()) return badArguments(call, "with");
  return nullOr(p.state.open(a["path"].get<std::string>(), p.host.platformOpen));
}

// The operations that start a child: the scopes name what runs.
template <void (*Start)(ShellState&, const ShellHost&, const Call&, const process::Command&, const Reply&)>
void starting(const ShellParts& p, const Call& call, const Reply& reply) {
  auto command = scopedCommand(p.state, call);
  if (!command.ok()) {
    reply(command.error());
    return;
  }
  Start(p.state, p.host, call, command.value(), reply);
}

void stdinWrite(const ShellParts& p, const Call& call, const Reply& reply) {
  const json& a = call.invocation.arguments;
  auto pid = pidArgument(call);
  if (!pid.ok()) {
    reply(pid.error());
  } else if (!a.contains("buffer") || !a["buffer"].is_string()) {
    reply(badArguments(call, "buffer"));
  } else {
    p.state.writeStdin(*pid, call.invocation.webviewLabel, a["buffer"].get<std::string>(),
                       [reply](const Result<void>& r) { reply(nullOr(r)); });
  }
}

Result<json> kill(const ShellParts& p, const Call& call) {
  auto pid = pidArgument(call);
  if (!pid.ok()) return pid.error();
  return nullOr(p.state.kill(*pid, call.invocation.webviewLabel));
}

}  // namespace

GroupDeclaration<ShellParts> shellGroupDeclaration() {
  return {.name = kShellFacilityName,
          .operations =
              {
                  {"open", Grant::ByDefault, open},
                  {"execute", Grant::Explicitly, starting<execute>},
                  {"spawn", Grant::Explicitly, starting<spawn>},
                  {"stdin_write", Grant::Explicitly, stdinWrite},
                  {"kill", Grant::Explicitly, kill},
              },
          .pageScripts = {scripts::shellLinks()}};
}

}  // namespace webshell
