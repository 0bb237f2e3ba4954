// A spawned child that writes without end to a page that collects nothing:
// the facility keeps reading, counts the lines as dropped, and holds no more
// memory after a quarter of a minute than after a second.

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/state/channels.hpp"
#include "process/shell_operations.hpp"
#include "support/peak_memory.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

using webshell::testing::kQuarantined;
using webshell::testing::peakResidentBytes;

TEST(EndlessOutput, MemoryStaysFlatAndTheLinesAreCountedAsDropped) {
  auto channels = std::make_shared<webshell::ChannelStore>();
  webshell::ShellState shell{webshell::ShellSettings{}};
  const webshell::ShellHost host{
      .post = [](std::function<void()> work) { work(); },
      .platformOpen = {},
      .openChannel = [&](const std::string& label) { return channels->open(label); },
  };
  const std::vector<webshell::ScopeRule> scopes = {
      {.allow = {json{{"name", "flood"}, {"cmd", "/bin/sh"}, {"args", {"-c", "exec yes \"$(printf '%063d' 0)\""}}}}}};
  std::promise<webshell::Result<json>> replied;
  webshell::shellGroupDeclaration().serve(
      {.state = shell, .host = host},
      webshell::Invocation{.operation = "spawn",
                           .arguments = {{"name", "flood"}, {"args", scopes[0].allow[0]["args"]}},
                           .windowLabel = "main",
                           .webviewLabel = "main",
                           .scopes = scopes},
      [&](webshell::Result<json> r) { replied.set_value(std::move(r)); });
  auto spawned = replied.get_future().get();
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;
  const auto id = (*spawned)["channel"].get<std::uint64_t>();
  auto dropped = [&] {
    std::promise<webshell::Result<json>> got;
    channels->fetch(id, "main", false, [&](webshell::Result<json> r) { got.set_value(std::move(r)); });
    auto batch = got.get_future().get();
    return batch.ok() ? (*batch)["dropped"].get<std::size_t>() : 0;
  };

  std::this_thread::sleep_for(1s);
  (void)dropped();
  const std::size_t settled = peakResidentBytes();
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(5s);
    // A low mark: under ThreadSanitizer the lines pass tens of times slower.
    EXPECT_GT(dropped(), 10'000u) << "the child's output stopped flowing";
  }
  if (!kQuarantined) {
    EXPECT_LT(peakResidentBytes() - settled, std::size_t{64} << 20);
  }
  shell.stopTracked();
}

}  // namespace
