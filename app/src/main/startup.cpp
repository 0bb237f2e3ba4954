#include "main/startup.hpp"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "main/main_window_setup.hpp"
#include "webshell/backend.hpp"
#include "webshell/fatal.hpp"
#include "webshell/shell.hpp"
#include "webshell/standard_streams.hpp"
#include "webshell/threads.hpp"

namespace ferroglen {

namespace {
constexpr const char* kContextThreadName = "gen-app-context";
}  // namespace

void start(StartupSeams seams) {
  webshell::ensureStandardStreams();
  // Under these the engine would abort with nothing said.
  if (auto r = webshell::checkResourceFloors(webshell::platformResourceFloors()); !r)
    webshell::fatal("error while running Ferroglen OS: " + r.error().message);

  // A write to a closed pipe must fail with an error, not end the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  webshell::Builder builder;
  builder.runtime(webshell::platformRuntimeFactory());
  builder.facility(std::make_unique<webshell::ShellFacility>());
  if (seams.extraFacility) builder.facility(std::move(seams.extraFacility));
  builder.setup(MainWindowSetup);

  std::optional<webshell::AppContext> context;
  auto created = webshell::runOnThreadAndJoin(kContextThreadName, seams.contextStackSize, [&context, &seams] {
    auto made = makeAppContext(seams.text);
    if (!made) {
      std::fprintf(stderr, "thread '%s' failed: %s\n", kContextThreadName, made.error().message.c_str());
      return;
    }
    context = std::move(made.value());
  });
  if (!created) webshell::fatal("unable to create thread with 8MiB stack: " + created.error().message);
  if (!context) webshell::fatal("the generated application context failed during its creation");
  if (seams.adjustContext) seams.adjustContext(*context);

  auto app = std::move(builder).build(std::move(*context));
  if (!app) webshell::fatal("error while running Ferroglen OS: " + app.error().message);
  app->run();
}

}  // namespace ferroglen
