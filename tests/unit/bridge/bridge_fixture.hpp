#pragma once

// A built application with a recording stand-in for the platform, and a way
// to send it messages as a page of a web view would.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/runtime.hpp"
#include "support/test_runtime.hpp"
#include "webshell/app.hpp"
#include "webshell/bridge.hpp"

namespace webshell {

class RecordingRuntime final : public testing::TestRuntime {
 public:
  using TestRuntime::TestRuntime;

  Result<void> createWindow(const NativeWindowParams& params) override {
    scripts.assign(params.initScripts.begin(), params.initScripts.end());
    return success();
  }
  Result<void> changeWindow(std::string_view label, const WindowChange& change) override {
    if (const auto* c = std::get_if<SetTitle>(&change)) titles.push_back(c->title);
    return TestRuntime::changeWindow(label, change);
  }
  void runPosted() { drainPosted(1); }

  std::vector<std::string> scripts;
  std::vector<std::string> titles;
};

// What one message got back: nothing yet, a value, or an error text.
struct Answer {
  bool answered = false;
  std::optional<nlohmann::json> value;
  std::optional<std::string> error;
};

class BridgeHostTest : public ::testing::Test {
 protected:
  void build(PermissionPolicy policy, Builder builder = Builder(), std::vector<WindowSpec> windows = {}) {
    AppContext context;
    if (windows.empty()) windows.push_back(WindowSpec{.label = "main", .title = "Harness"});
    context.appConfig.windows = std::move(windows);
    context.appConfig.identifier = "org.webshell.host-test";
    context.appConfig.content.frontendDir = std::string("dist");
    context.permissionPolicy = std::move(policy);
    builder.runtime(testing::testRuntimeFactory(&runtime));
    auto built = std::move(builder).build(std::move(context));
    ASSERT_TRUE(built) << built.error().message;
    app.emplace(std::move(built.value()));
    runtime->options.callbacks.onFirstEvent();

    // The key reaches pages only inside the bridge script's settings.
    ASSERT_FALSE(runtime->scripts.empty());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(runtime->scripts[0], m, std::regex(R"re("key":"([0-9a-f]{32})")re")));
    key = m[1];
  }

  std::shared_ptr<Answer> send(const std::string& body, const std::string& page = "webshell://localhost/",
                               const std::string& label = "main") {
    auto answer = std::make_shared<Answer>();
    runtime->options.callbacks.onBridgeMessage(
        BridgeMessage{.windowLabel = label, .webviewLabel = label, .pageUrl = page, .body = body},
        [answer](const BridgeReply& r) {
          answer->answered = true;
          if (r.kind == BridgeReply::Kind::Value) {
            answer->value = nlohmann::json::parse(r.text);
          } else {
            answer->error = r.text;
          }
        });
    return answer;
  }
  std::string request(std::string_view command, std::string_view args = "{}") {
    return key + "\n" + R"({"command":")" + std::string(command) + R"(","args":)" + std::string(args) + "}";
  }

  RecordingRuntime* runtime = nullptr;
  std::optional<App> app;
  std::string key;
};

}  // namespace webshell
