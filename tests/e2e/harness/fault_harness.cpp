// The product's start-up with one fault injected, chosen by the first
// argument, so that each fatal path, and each report that leaves the
// application running, can be shown end to end.

#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "main/startup.hpp"
#include "webshell/threads.hpp"

namespace {

class FailingFacility final : public webshell::Facility {
 public:
  [[nodiscard]] std::string_view name() const override { return "failing"; }
  webshell::Result<void> initialize(const webshell::AppHandle& /*app*/, const nlohmann::json& /*settings*/) override {
    return webshell::Error{"injected initialisation failure"};
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string fault = argc > 1 ? argv[1] : "none";
  ferroglen::StartupSeams seams;
  if (fault == "context-thread") {
    // No system grants a stack this large.
    seams.contextStackSize = std::size_t{1} << 46;
  } else if (fault == "context") {
    seams.text.version = "0.1";
  } else if (fault == "context-throw") {
    seams.makeContext = [](const ferroglen::TextConstants& /*text*/) -> webshell::Result<webshell::AppContext> {
      throw std::runtime_error("injected throw");
    };
  } else if (fault == "build") {
    seams.extraFacility = std::make_unique<FailingFacility>();
  } else if (fault == "window") {
    seams.adjustContext = [](webshell::AppContext& ctx) { ctx.appConfig.windows.push_back(ctx.appConfig.windows[0]); };
  } else if (fault == "setup") {
    seams.adjustContext = [](webshell::AppContext& ctx) { ctx.appConfig.windows[0].label = "Main"; };
  } else if (fault == "spawn") {
    // The launchers start from the main thread; every thread the shell
    // facility then asks for on them is refused, so each launcher reports
    // and the window stays up.
    webshell::setThreadSpawner(
        [main = std::this_thread::get_id()](std::function<void()> work) -> webshell::Result<void> {
          if (std::this_thread::get_id() != main) return webshell::Error{"injected"};
          std::thread(std::move(work)).detach();
          return webshell::success();
        });
  } else if (fault != "none") {
    std::cerr << "unknown fault " << fault << "\n";
    return 2;
  }
  ferroglen::start(std::move(seams));
}
