// What every backend is handed for a window, and the navigation question it
// asks: decided once, here.

#include <gtest/gtest.h>

#include <limits>

#include "core/window/navigation.hpp"
#include "core/window/window_params.hpp"

namespace webshell {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(WindowGeometry, FillsOpenSidesAndRefusesWhatNoToolkitCouldApply) {
  struct Case {
    const char* name;
    WindowSpec windowSpec;
    std::optional<LogicalSize> min;
    std::optional<LogicalSize> max;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"the product's window", WindowSpec{.size = {1280, 800}, .minWidth = 1024, .minHeight = 640},
       LogicalSize{1024, 640}, std::nullopt, nullptr},
      {"one side of a minimum", WindowSpec{.minWidth = 300}, LogicalSize{300, 0}, std::nullopt, nullptr},
      {"one side of a maximum", WindowSpec{.maxHeight = 900}, std::nullopt, LogicalSize{kUnboundedLength, 900},
       nullptr},
      {"no size", WindowSpec{.size = {0, 600}}, {}, {}, "invalid window size"},
      {"a size that is not a number", WindowSpec{.size = {kNan, 600}}, {}, {}, "invalid window size"},
      {"a negative minimum", WindowSpec{.minWidth = -1}, {}, {}, "invalid minimum size"},
      {"a maximum below the minimum", WindowSpec{.minWidth = 500, .maxWidth = 400}, {}, {}, "invalid maximum size"},
      {"a maximum of nothing", WindowSpec{.maxWidth = 0}, {}, {}, "invalid maximum size"},
      {"a position that is not a number",
       WindowSpec{.position = LogicalPosition{kNan, 0}},
       {},
       {},
       "invalid window position"},
  };
  for (const auto& c : cases) {
    auto g = windowGeometry(c.windowSpec);
    if (c.error) {
      ASSERT_FALSE(g.ok()) << c.name;
      EXPECT_EQ(g.error().message, c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(g.ok()) << c.name << ": " << g.error().message;
    EXPECT_EQ(g->size, c.windowSpec.size) << c.name;
    EXPECT_EQ(g->minSize, c.min) << c.name;
    EXPECT_EQ(g->maxSize, c.max) << c.name;
  }
}

TEST(WindowGeometry, PlacementIsOneOfThreeAndCentringWinsOverAPosition) {
  const LogicalPosition at{40, -20};
  struct Case {
    const char* name;
    WindowSpec windowSpec;
    WindowPlacement expected;
  };
  const Case cases[] = {
      {"nothing asked", WindowSpec{}, PlacedBySystem{}},
      {"a position", WindowSpec{.position = at}, PlacedAt{at}},
      {"centred", WindowSpec{.center = true}, Centered{}},
      {"centred with a position", WindowSpec{.position = at, .center = true}, Centered{}},
  };
  for (const auto& c : cases) {
    auto g = windowGeometry(c.windowSpec);
    ASSERT_TRUE(g.ok()) << c.name;
    EXPECT_EQ(g->placement, c.expected) << c.name;
  }
}

TEST(WindowSwitches, AWindowThatCannotTakeFocusIsNotGivenItAtCreation) {
  EXPECT_TRUE(windowSwitches(WindowSpec{}).focus);
  EXPECT_FALSE(windowSwitches(WindowSpec{.switches = {.focus = true, .focusable = false}}).focus);
  // No inspector unless a window asks for one.
  EXPECT_FALSE(webviewSettings(WindowSpec{}).developerExtras);
  EXPECT_TRUE(webviewSettings(WindowSpec{.devtools = true}).developerExtras);
}

TEST(StartUrl, IndexHtmlIsTheBaseItselfAndOtherPathsAreJoinedToIt) {
  const ContentSource dir{.frontendDir = std::string("../out")};
  const ContentSource web{.frontendDir = Url::parse("http://127.0.0.1:3000/").value()};
  struct Case {
    const ContentSource* content;
    ContentAddress url;
    const char* expected;
  };
  const Case cases[] = {
      {&dir, RelativeContent{"index.html"}, "webshell://localhost"},
      {&dir, RelativeContent{"about.html"}, "webshell://localhost/about.html"},
      {&dir, RelativeContent{"/deep/page"}, "webshell://localhost/deep/page"},
      {&web, RelativeContent{"index.html"}, "http://127.0.0.1:3000/"},
      {&web, RelativeContent{"x.html"}, "http://127.0.0.1:3000/x.html"},
      {&dir, Url::parse("https://example.com/a").value(), "https://example.com/a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startUrlFor(WindowSpec{.url = c.url}, *c.content, "webshell://localhost"), c.expected);
  }
}

TEST(Navigation, OnlyLocalFilesAreRefusedAsTopLevelDestinations) {
  for (const char* address : {"file:///etc/passwd", "FILE:///tmp/x", "File:relative"}) {
    EXPECT_FALSE(topLevelNavigationAllowed(address)) << address;
  }
  for (const char* address : {"webshell://localhost/", "https://example.com/file:", "fil", "", "filesystem:x"}) {
    EXPECT_TRUE(topLevelNavigationAllowed(address)) << address;
  }
}

}  // namespace
}  // namespace webshell
