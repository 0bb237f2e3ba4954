#include "main/startup.hpp"

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "main/main_window_setup.hpp"
#include "webshell/backend.hpp"
#include "webshell/fatal.hpp"
#include "webshell/shell.hpp"
#include "webshell/standard_streams.hpp"
#include "webshell/threads.hpp"

namespace ferroglen {

namespace {
constexpr const char* kContextThreadName = "gen-app-context";

void reportContextThread(std::string_view what) {
  std::fprintf(stderr, "thread '%s' failed: %.*s\n", kContextThreadName, static_cast<int>(what.size()), what.data());
}
}  // namespace

void start(StartupSeams seams) {
  webshell::ensureStandardStreams();
  // Under these the engine would abort with nothing said.
  if (auto r = webshell::checkResourceFloors(webshell::platformResourceFloors()); !r)
    webshell::fatal("error while running Ferroglen OS: " + r.error().message);

  // A write to a closed pipe must fail with an error, not end the process.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  webshell::Builder builder;
  builder.runtime(webshell::platformRuntimeFactory());
  builder.facility(std::make_unique<webshell::ShellFacility>());
  if (seams.extraFacility) builder.facility(std::move(seams.extraFacility));
  builder.setup(MainWindowSetup);

  // The thread writes its own report and leaves the context empty; the main
  // thread then adds the context line and ends the process, as for an error.
  std::optional<webshell::AppContext> context;
  auto created = webshell::runOnThreadAndJoin(kContextThreadName, seams.contextStackSize, [&context, &seams] {
    try {
      auto made = seams.makeContext(seams.text);
      if (!made) return reportContextThread(made.error().message);
      context = std::move(made.value());
    } catch (const std::exception& e) {
      reportContextThread(e.what());
    } catch (...) {
      reportContextThread("an exception of unknown type");
    }
  });
  if (!created) webshell::fatal("unable to create thread with 8MiB stack: " + created.error().message);
  if (!context) webshell::fatal("the generated application context failed during its creation");
  if (seams.adjustContext) seams.adjustContext(*context);

  auto app = std::move(builder).build(std::move(*context));
  if (!app) webshell::fatal("error while running Ferroglen OS: " + app.error().message);
  app->run();
}

}  // namespace ferroglen
