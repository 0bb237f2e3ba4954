#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "process/internal.hpp"
#include "process/shell_operations.hpp"
#include "webshell/shell.hpp"

namespace webshell {
namespace {

using nlohmann::json;

Error badArguments(const Invocation& call, std::string_view what) {
  return Error{"invalid arguments for shell " + call.operation + ": " + std::string(what)};
}

Result<RunScopeEntry> commandLine(const Invocation& call) {
  const json& a = call.arguments;
  if (!a.is_object() || !a.contains("program") || !a["program"].is_string()) return badArguments(call, "program");
  RunScopeEntry line{.program = a["program"].get<std::string>(), .args = {}};
  if (a.contains("args")) {
    if (!a["args"].is_array()) return badArguments(call, "args");
    for (const auto& v : a["args"]) {
      if (!v.is_string()) return badArguments(call, "args");
      line.args.push_back(v.get<std::string>());
    }
  }
  return line;
}

Result<process::Command> scopedCommand(const ShellState& shell, const Invocation& call) {
  auto line = commandLine(call);
  if (!line.ok()) return line.error();
  if (!shell.runAllowed(*line)) return Error{"program not allowed on the configured shell scope: " + line->program};
  process::Command command = shell.command(line->program).args(line->args);
  const json& a = call.arguments;
  if (a.contains("cwd")) {
    if (!a["cwd"].is_string()) return badArguments(call, "cwd");
    command.currentDir(a["cwd"].get<std::string>());
  }
  return command;
}

Result<pid_t> pidArgument(const Invocation& call) {
  const json& a = call.arguments;
  if (!a.is_object() || !a.contains("pid") || !a["pid"].is_number_integer()) return badArguments(call, "pid");
  auto pid = a["pid"].get<long long>();
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return badArguments(call, "pid");
  return static_cast<pid_t>(pid);
}

void replyWith(const Reply& reply, const Result<void>& result) {
  if (result.ok()) {
    reply(json(nullptr));
  } else {
    reply(result.error());
  }
}

// Runs a child to its end off the main thread and answers on the main thread.
void execute(const PostToMain& post, const process::Command& command, const Reply& reply) {
  auto started = command.start();
  if (!started.ok()) {
    reply(started.error());
    return;
  }
  auto child = std::make_shared<process::Started>(std::move(started.value()));
  child->child.closeStdin();
  auto work = [post, child, reply] {
    std::string out, err;
    json result = {{"code", nullptr}, {"signal", nullptr}};
    while (auto event = child->events.recv()) {
      if (auto* line = std::get_if<process::StdoutLine>(&*event)) {
        out.append(line->text).push_back('\n');
      } else if (auto* line = std::get_if<process::StderrLine>(&*event)) {
        err.append(line->text).push_back('\n');
      } else if (auto* ended = std::get_if<process::Terminated>(&*event)) {
        if (ended->code) result["code"] = *ended->code;
        if (ended->signal) result["signal"] = *ended->signal;
      }
    }
    result["stdout"] = std::move(out);
    result["stderr"] = std::move(err);
    post([reply, result = std::move(result)] { reply(result); });
  };
  if (auto spawned = process::spawnThread(work); !spawned.ok()) {
    // Nobody would ever collect its result: stop it rather than leave it.
    (void)child->child.kill();
    reply(spawned.error());
  }
}

}  // namespace

void invokeShellOperation(ShellState& state, const PostToMain& post, const Invocation& call, const Reply& reply,
                          const UriLauncher& platformOpen) {
  const json& a = call.arguments;
  if (call.operation == "open") {
    if (!a.is_object() || !a.contains("path") || !a["path"].is_string()) {
      reply(badArguments(call, "path"));
      return;
    }
    // Opening with a named program is not offered: what runs is always
    // the user's default handler for the address's scheme.
    if (a.contains("with") && !a["with"].is_null()) {
      reply(badArguments(call, "with"));
      return;
    }
    replyWith(reply, state.open(a["path"].get<std::string>(), platformOpen));
  } else if (call.operation == "execute" || call.operation == "spawn") {
    auto command = scopedCommand(state, call);
    if (!command.ok()) {
      reply(command.error());
    } else if (call.operation == "execute") {
      execute(post, command.value(), reply);
    } else {
      auto started = command->start();
      if (!started.ok()) {
        reply(started.error());
        return;
      }
      pid_t pid = started->child.pid();
      state.track(std::move(started->child));
      reply(json{{"pid", pid}});
    }
  } else if (call.operation == "stdin_write") {
    auto pid = pidArgument(call);
    if (!pid.ok()) {
      reply(pid.error());
    } else if (!a.contains("buffer") || !a["buffer"].is_string()) {
      reply(badArguments(call, "buffer"));
    } else {
      replyWith(reply, state.writeStdin(*pid, a["buffer"].get<std::string>()));
    }
  } else if (call.operation == "kill") {
    auto pid = pidArgument(call);
    if (!pid.ok()) {
      reply(pid.error());
    } else {
      replyWith(reply, state.kill(*pid));
    }
  } else {
    reply(Error{"unknown shell operation " + call.operation});
  }
}

}  // namespace webshell
