// hello: one window showing a page of its own, one command of its own
// ("greet"), one built-in operation granted to that page ("app:version"),
// and one refused ("shell:execute": the shell facility is there, but
// nothing grants its operations).
//
//   hello            shows the page
//   hello --check    the page makes its three calls and reports them; the
//                    program prints each check and ends with status 0 when
//                    all hold, 1 when one fails, 2 when the page never reports

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <webshell/app.hpp>
#include <webshell/backend.hpp>
#include <webshell/bridge.hpp>
#include <webshell/fatal.hpp>
#include <webshell/shell.hpp>

namespace hello {
// Generated from web/ by webshell_embed_assets (CMakeLists.txt).
const webshell::WebAssetTable& webAssets();
}  // namespace hello

namespace {

using nlohmann::json;

constexpr std::string_view kVersion = "0.1.0";

webshell::AppContext makeContext(bool check) {
  webshell::AppContext context;
  context.appConfig = webshell::AppConfig{
      .productName = "Hello",
      .version = std::string(kVersion),
      .identifier = "org.example.hello",
      .windows = {webshell::WindowSpec{
          .label = "main",
          .url = webshell::RelativeContent{check ? "index.html?check" : "index.html"},
          .title = "Hello",
          .size = {640, 400},
      }},
      .content = {.devAddress = std::nullopt, .frontendDir = std::string("web")},
      .security = {},
      .packaging = {},
      // The shell facility's section: pages may open no address.
      .facilities = {{std::string(webshell::kShellFacilityName), json::object()}},
  };
  context.packageInfo = webshell::AppPackageInfo{
      .name = "Hello",
      .version = webshell::SemVer::parse(kVersion).value(),
      .authors = "",
      .description = "An example application built on webshell",
      .packageName = "hello",
  };
  context.webAssets = hello::webAssets();
  // The built-in operations a page may use are the ones granted here: this
  // one to the application's own page in the window "main", and no other.
  context.permissionPolicy.allowed["app:version"] = {webshell::GrantEntry{
      .origin = webshell::OwnContentCondition{},
      .windowPatterns = {"main"},
      .webviewPatterns = {},
      .scopeId = std::nullopt,
  }};
  return context;
}

// greet {name}: "Hello, <name>!"
void greet(const webshell::AppHandle& /*app*/, const webshell::Invocation& call, const webshell::Reply& reply) {
  const auto name = call.arguments.find("name");
  if (name == call.arguments.end() || !name->is_string()) {
    reply(webshell::Error{"greet: \"name\" must be a text"});
    return;
  }
  reply(json("Hello, " + name->get<std::string>() + "!"));
}

// check_done {version, greeting, refused}, or {error}: what the page got,
// judged against what the program granted and refused.
void checkDone(const webshell::AppHandle& app, const webshell::Invocation& call, const webshell::Reply& reply) {
  const json& got = call.arguments;
  const json expected = {
      {"version", kVersion},
      {"greeting", "Hello, World!"},
      {"refused", webshell::notAllowedText("shell:execute")},
  };
  int failures = 0;
  if (got.contains("error")) {
    std::printf("FAIL the page: %s\n", got["error"].dump().c_str());
    failures = 1;
  }
  for (const auto& [key, value] : expected.items()) {
    const json answer = got.value(key, json());
    if (answer == value) {
      std::printf("ok   %s: %s\n", key.c_str(), answer.dump().c_str());
    } else {
      std::printf("FAIL %s: %s, not %s\n", key.c_str(), answer.dump().c_str(), value.dump().c_str());
      ++failures;
    }
  }
  std::fflush(stdout);
  reply(json());
  app.exit(failures == 0 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::string_view(argv[1]) == "--check";

  // Under these limits the web engine would abort with nothing said.
  if (auto r = webshell::checkResourceFloors(webshell::platformResourceFloors()); !r)
    webshell::fatal("hello: " + r.error().message);

  webshell::Builder builder;
  builder.runtime(webshell::platformRuntimeFactory())
      .facility(std::make_unique<webshell::ShellFacility>())
      .command("greet", greet);
  if (check) {
    builder.command("check_done", checkDone);
    builder.setup([](webshell::App& app) -> webshell::Result<void> {
      std::thread([handle = app.handle()] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::puts("FAIL the page did not report within 60 s");
        std::fflush(stdout);
        handle.exit(2);
      }).detach();
      return webshell::success();
    });
  }

  auto app = std::move(builder).build(makeContext(check));
  if (!app) webshell::fatal("hello: " + app.error().message);
  app->run();
}
