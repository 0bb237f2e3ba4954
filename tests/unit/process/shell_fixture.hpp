#pragma once

// The shell group served as a page would reach it, without a bridge: what
// the operations' tests and the pressure tests share.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/state/channels.hpp"
#include "process/shell_operations.hpp"
#include "process_fixture.hpp"

namespace process_test {

// A scope entry for a /bin/sh script.
inline nlohmann::json entry(const std::string& name, const std::string& script) {
  return {{"name", name}, {"cmd", "/bin/sh"}, {"args", {"-c", script}}};
}

class ShellFixture : public ::testing::Test {
 protected:
  explicit ShellFixture(webshell::ShellSettings settings = {}, webshell::UriLauncher launcher = {})
      : shell(std::move(settings), std::move(launcher)) {}

  // Serves one operation from the web view `from` and returns what it
  // replied with, or nothing if it has not replied within the wait. Work
  // posted to the main thread runs at once, on the posting thread; a second
  // reply fails the test.
  std::optional<webshell::Result<nlohmann::json>> serve(const std::string& operation, nlohmann::json arguments,
                                                        std::vector<webshell::ScopeRule> scopes,
                                                        const std::string& from, std::chrono::milliseconds wait) {
    auto replied = std::make_shared<std::promise<webshell::Result<nlohmann::json>>>();
    auto future = replied->get_future();
    auto replies = std::make_shared<std::atomic<int>>(0);
    webshell::shellGroupDeclaration().serve({.state = shell, .host = host},
                                            webshell::Invocation{.operation = operation,
                                                                 .arguments = std::move(arguments),
                                                                 .windowLabel = from,
                                                                 .webviewLabel = from,
                                                                 .scopes = std::move(scopes)},
                                            [replied, replies](webshell::Result<nlohmann::json> result) {
                                              if (++*replies == 1) {
                                                replied->set_value(std::move(result));
                                              } else {
                                                ADD_FAILURE() << "replied twice";
                                              }
                                            });
    if (future.wait_for(wait) != std::future_status::ready) {
      pending.push_back(std::move(future));
      return std::nullopt;
    }
    return future.get();
  }

  // One batch of the channel as the main web view collects it; nothing when
  // no batch came within 20 s.
  std::optional<webshell::Result<nlohmann::json>> fetchBatch(std::uint64_t id, bool wait) {
    std::promise<webshell::Result<nlohmann::json>> got;
    auto future = got.get_future();
    channels->fetch(id, "main", wait, [&got](webshell::Result<nlohmann::json> r) { got.set_value(std::move(r)); });
    if (future.wait_for(20s) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  std::shared_ptr<webshell::ChannelStore> channels = std::make_shared<webshell::ChannelStore>();
  webshell::ShellState shell;
  webshell::ShellHost host{
      .post = [](std::function<void()> work) { work(); },
      .platformOpen = {},
      .openChannel = [this](const std::string& label) { return channels->open(label); },
  };
  std::vector<std::future<webshell::Result<nlohmann::json>>> pending;
};

}  // namespace process_test
