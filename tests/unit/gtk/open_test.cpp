// Opening an address through GIO, with a handler of our own: no display needed.

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "gtk/gtk_open.hpp"
#include "process_fixture.hpp"

namespace {

std::set<std::string> nulSeparated(const std::string& text) {
  std::set<std::string> parts;
  for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.insert(text.substr(start, end - start));
  }
  return parts;
}

TEST(OpenWithDefaultApp, TheHandlerGetsTheAddressAloneAndTheEnvironmentOfOurLaunch) {
  namespace fs = std::filesystem;
  process_test::TempDir tmp;
  const std::set<std::string> launch(process_test::kEnvironmentAtStart.begin(),
                                     process_test::kEnvironmentAtStart.end());
  // The probe as the handler of a scheme of our own, found through the per-user
  // directories that GIO reads on its first use, which is this one.
  fs::create_directories(tmp / "data/applications");
  fs::create_directories(tmp / "config");
  const fs::path record = tmp / "record";
  process_test::writeFile(tmp / "data/applications/webshell-probe.desktop",
                          "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + process_test::probePath() +
                              " --to " + record.string() +
                              " environment %u\nMimeType=x-scheme-handler/webshell-probe;\n");
  process_test::writeFile(tmp / "config/mimeapps.list",
                          "[Default Applications]\nx-scheme-handler/webshell-probe=webshell-probe.desktop\n");
  ::setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);

  const std::string address = "webshell-probe:a b;$(id)";
  auto opened = webshell::gtk::openWithDefaultApp(address);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  ASSERT_TRUE(process_test::eventually([&] { return fs::exists(record); }));
  EXPECT_EQ(process_test::readFile(record.string() + ".args"), address + std::string(1, '\0'));
  // GIO adds what it says about the launch itself; everything else is ours.
  auto got = nulSeparated(process_test::readFile(record));
  std::erase_if(got, [](const std::string& e) { return e.starts_with("GIO_LAUNCHED_DESKTOP_FILE"); });
  EXPECT_EQ(got, launch);
}

}  // namespace
