#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "context/app_context.hpp"
#include "main/main_window_setup.hpp"
#include "webshell/app.hpp"

namespace {
constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "gen-app-context";
}  // namespace

int main() {
  // A write to a closed pipe must fail with an error, not end the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  webshell::Builder builder;
  builder.setup(ferroglen::MainWindowSetup);

  std::optional<webshell::AppContext> context;
  auto created = webshell::runOnThreadAndJoin(kContextThreadName, kContextStackSize, [&context] {
    auto made = ferroglen::makeAppContext();
    if (!made) {
      std::fprintf(stderr, "thread '%s' failed: %s\n", kContextThreadName, made.error().message.c_str());
      return;
    }
    context = std::move(made.value());
  });
  if (!created) webshell::fatal("unable to create thread with 8MiB stack: " + created.error().message);
  if (!context) webshell::fatal("the generated application context failed during its creation");

  auto app = std::move(builder).build(std::move(*context));
  if (!app) webshell::fatal("error while running Ferroglen OS: " + app.error().message);
  app->run();
}
