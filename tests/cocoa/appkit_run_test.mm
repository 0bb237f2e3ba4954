// The AppKit backend run for real against GNUstep, under Xvfb: the default
// menu rendered and walked against the standard macOS menu bar, a window
// read back, work posted from another thread, and then the way out that the
// command line names:
//   --end=quit   Quit through the menu (terminate: and the delegate); 0.
//                On macOS AppKit ends the process inside terminate:, and
//                applicationWillTerminate: ends it first; GNUstep's
//                terminate: ends the loop instead, and run() returns the
//                status. Either way the exit request went through the core.
//   --end=close  File > Close Window on the only window; 0
//   --end=throw  posted work that throws; 101 with a report
// The checks run inside the application's launch, with the loop running.
//
// Where GNUstep differs from macOS, a test says which one it checks.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cocoa/cocoa_loop.h"
#include "cocoa/cocoa_menu.h"
#include "cocoa/cocoa_window_changes.h"
#include "core/menu/menu_registry.hpp"
#include "run_loop.h"
#include "support/test_runtime.hpp"
#include "webshell/menu.hpp"

#ifdef GNUSTEP
#include <objc/runtime.h>

// What the backend asks of NSApplication to come to the front: macOS 14's
// activate, which GNUstep lacks, is added and counted; the older call is
// counted with its flag and still does what GNUstep does with it.
namespace {
int activations = 0;
int activationsIgnoringOthers = 0;
int activationsLeavingOthers = 0;
IMP gnustepActivateIgnoringOtherApps = nullptr;

void countActivateIgnoringOtherApps(id self, SEL selector, BOOL flag) {
  ++(flag ? activationsIgnoringOthers : activationsLeavingOthers);
  using Activate = void (*)(id, SEL, BOOL);
  reinterpret_cast<Activate>(reinterpret_cast<void (*)()>(gnustepActivateIgnoringOtherApps))(self, selector, flag);
}

// From main, before the application launches.
void countActivations() {
  Method method = class_getInstanceMethod([NSApplication class], @selector(activateIgnoringOtherApps:));
  gnustepActivateIgnoringOtherApps = method_setImplementation(
      method, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(countActivateIgnoringOtherApps)));
}
}  // namespace

@interface NSApplication (WebshellActivateForTest)
- (void)activate;
@end

@implementation NSApplication (WebshellActivateForTest)
- (void)activate {
  ++activations;
}
@end
#endif

namespace webshell::cocoa {
namespace {

constexpr NSUInteger kShift = 1U << 17;
constexpr NSUInteger kControl = 1U << 18;
constexpr NSUInteger kOption = 1U << 19;
constexpr NSUInteger kCommand = 1U << 20;

// One row of the standard menu bar; an empty title is a separator.
struct Row {
  const char* title;
  const char* key;
  NSUInteger mask;
  const char* action;
};

struct Column {
  const char* title;
  std::vector<Row> rows;
};

const Row kSeparator{"", "", 0, ""};

// The macOS menu bar as the user sees it, for an application named
// "Ferroglen OS", version 0.1.0.
const std::vector<Column>& standardMenuBar() {
  static const std::vector<Column> bar = {
      {"Ferroglen OS",
       {
           {"About Ferroglen OS", "", 0, "webshellOrderFrontStandardAboutPanelWithItemOptions:"},
           kSeparator,
           {"Services", "", 0, "submenuAction:"},
           kSeparator,
           {"Hide Ferroglen OS", "h", kCommand, "hide:"},
           {"Hide Others", "h", kOption | kCommand, "hideOtherApplications:"},
           kSeparator,
           {"Quit Ferroglen OS", "q", kCommand, "terminate:"},
       }},
      {"File", {{"Close Window", "w", kCommand, "performClose:"}}},
      {"Edit",
       {
           {"Undo", "z", kCommand, "undo:"},
           {"Redo", "z", kShift | kCommand, "redo:"},
           kSeparator,
           {"Cut", "x", kCommand, "cut:"},
           {"Copy", "c", kCommand, "copy:"},
           {"Paste", "v", kCommand, "paste:"},
           {"Select All", "a", kCommand, "selectAll:"},
       }},
      {"View", {{"Toggle Full Screen", "f", kControl | kCommand, "toggleFullScreen:"}}},
      {"Window",
       {
           {"Minimize", "m", kCommand, "performMiniaturize:"},
           {"Zoom", "", 0, "performZoom:"},
           kSeparator,
           {"Close Window", "w", kCommand, "performClose:"},
       }},
      {"Help", {}},
  };
  return bar;
}

Menu defaultMenu() {
  auto menu = buildDefaultMenu(DefaultMenuSource{
      .productName = "Ferroglen OS",
      .version = "0.1.0",
      .appName = "Ferroglen OS",
  });
  if (!menu) throw std::runtime_error("the default menu failed: " + menu.error().message);
  return std::move(menu.value());
}

using runloop::spinUntil;
using runloop::text;

NSMenuItem* itemTitled(NSMenu* menu, const char* title) {
  NSInteger index = [menu indexOfItemWithTitle:toNSString(title)];
  return index < 0 ? nil : [menu itemAtIndex:index];
}

// The menu calls of the seam, answered by the AppKit translation, so that
// the core's own install sequence (installAppMenu) drives it.
class MenuRuntime : public webshell::testing::TestRuntime {
 public:
  Result<void> installMenu(const Menu& menu) override {
    rendered = renderMenu(menu);
    installMainMenu(rendered);
    return success();
  }
  Result<void> setWindowsMenu(const Submenu& submenu) override { return registerWindowsMenu(rendered, submenu); }
  Result<void> setHelpMenu(const Submenu& submenu) override { return registerHelpMenu(rendered, submenu); }
  Result<void> setServicesMenu(const StandardItem& item) override { return registerServicesMenu(rendered, item); }

  RenderedMenu rendered;
};

// Installed once, by main, before the loop runs.
MenuRuntime menuRuntime;
RenderedMenu& installed = menuRuntime.rendered;

// Walked as rendered: once installed, GNUstep adds the open windows to the
// Windows menu, and its services manager takes the Services item over (a
// target of its own, automatic enabling on).
TEST(MenuBar, RendersTheDefaultMenuAsTheStandardMacMenuBar) {
  NSMenu* bar = renderMenu(defaultMenu()).bar;
  EXPECT_FALSE([bar autoenablesItems]);
  const auto& expected = standardMenuBar();
  ASSERT_EQ([bar numberOfItems], static_cast<NSInteger>(expected.size()));

  for (std::size_t c = 0; c < expected.size(); ++c) {
    const Column& column = expected[c];
    SCOPED_TRACE(column.title);
    NSMenuItem* holder = [bar itemAtIndex:static_cast<NSInteger>(c)];
    EXPECT_EQ(text([holder title]), column.title);
    EXPECT_TRUE([holder isEnabled]);
    NSMenu* menu = [holder submenu];
    ASSERT_NE(menu, nil);
    EXPECT_EQ(text([menu title]), column.title);
    EXPECT_FALSE([menu autoenablesItems]) << "nothing may grey an item out on its own";
    ASSERT_EQ([menu numberOfItems], static_cast<NSInteger>(column.rows.size()));

    for (std::size_t r = 0; r < column.rows.size(); ++r) {
      const Row& row = column.rows[r];
      SCOPED_TRACE(row.title);
      NSMenuItem* item = [menu itemAtIndex:static_cast<NSInteger>(r)];
      if (std::strlen(row.title) == 0) {
        EXPECT_TRUE([item isSeparatorItem]);
        continue;
      }
      EXPECT_EQ(text([item title]), row.title);
      EXPECT_EQ(text([item keyEquivalent]), row.key);
      // GNUstep reports Command for an item without a key whatever it was
      // given; macOS ignores the mask without a key. Only items with a key
      // are checked for their mask.
      if (std::strlen(row.key) > 0) EXPECT_EQ([item keyEquivalentModifierMask], row.mask);
      // GNUstep gives a submenu's holder item the action submenuAction: and
      // a target of its own; the other items' actions travel the responder
      // chain.
      EXPECT_EQ(text(NSStringFromSelector([item action])), row.action);
      if ([item submenu]) {
        EXPECT_FALSE([[item submenu] autoenablesItems]);
      } else {
        EXPECT_EQ([item target], nil) << "sent to the first responder";
      }
      EXPECT_TRUE([item isEnabled]);
    }
  }
}

TEST(MenuBar, TheCoresInstallSetsTheBarAndRegistersTheWindowsHelpAndServicesMenus) {
  // GNUstep has no activation policy: this reads what the compat header
  // recorded of the backend's call.
  EXPECT_EQ([NSApp activationPolicy], NSApplicationActivationPolicyRegular);
  NSMenu* bar = installed.bar;
  EXPECT_EQ([NSApp mainMenu], bar);
  NSMenu* window = [itemTitled(bar, "Window") submenu];
  NSMenu* help = [itemTitled(bar, "Help") submenu];
  NSMenu* services = [itemTitled([itemTitled(bar, "Ferroglen OS") submenu], "Services") submenu];
  ASSERT_NE(window, nil);
  ASSERT_NE(help, nil);
  ASSERT_NE(services, nil);
  EXPECT_EQ([NSApp windowsMenu], window);
  // GNUstep has no help menu: the compat header records what the backend
  // registers, which is what this checks. macOS adds its help search there.
  EXPECT_EQ([NSApp helpMenu], help);
  EXPECT_EQ([NSApp servicesMenu], services);
}

TEST(Launch, TheApplicationTakesTheFrontOverOthersTabsAreOffAndRestorableStateIsSecure) {
#ifdef GNUSTEP
  // activate only asks, and the terminal the program was started from never
  // yields: the call that takes the front, even where the application also
  // answers activate. (GNUstep's own launch sends it too.)
  EXPECT_EQ(activations, 0) << "at launch";
  const int before = activationsIgnoringOthers;
  activateApplication();
  EXPECT_EQ(activationsIgnoringOthers, before + 1);
  EXPECT_EQ(activationsLeavingOthers, 0);
  EXPECT_EQ(activations, 0);
#endif
  // GNUstep has no window tabs: the compat header records the switch.
  EXPECT_FALSE([NSWindow allowsAutomaticWindowTabbing]);
  id delegate = [NSApp delegate];
  const SEL restorable = @selector(applicationSupportsSecureRestorableState:);
  ASSERT_TRUE([delegate respondsToSelector:restorable]);
  using Ask = BOOL (*)(id, SEL, NSApplication*);
  auto ask = reinterpret_cast<Ask>(reinterpret_cast<void (*)()>([delegate methodForSelector:restorable]));
  EXPECT_TRUE(ask(delegate, restorable, NSApp));
}

TEST(MenuBar, RegisteringAPartOutsideTheInstalledMenuFails) {
  auto stray = Submenu::make(MnemonicText("Stray"), {});
  ASSERT_TRUE(stray.ok());
  EXPECT_FALSE(registerWindowsMenu(installed, stray.value()).ok());
  EXPECT_FALSE(registerHelpMenu(installed, stray.value()).ok());
  auto hide = StandardItem::make(StandardItemKind::Hide, MnemonicText("Hide"));
  ASSERT_TRUE(hide.ok());
  EXPECT_FALSE(registerServicesMenu(installed, hide.value()).ok());
  EXPECT_EQ([NSApp windowsMenu], [itemTitled(installed.bar, "Window") submenu]) << "left as it was";
}

TEST(MenuBar, AboutCarriesTheNameAndVersionAndNothingElse) {
  NSMenuItem* about = [[itemTitled(installed.bar, "Ferroglen OS") submenu] itemAtIndex:0];
  NSDictionary* options = [about representedObject];
  ASSERT_TRUE([options isKindOfClass:[NSDictionary class]]);
  EXPECT_EQ([options count], 2U);
  EXPECT_EQ(text([options objectForKey:@"ApplicationName"]), "Ferroglen OS");
  EXPECT_EQ(text([options objectForKey:@"ApplicationVersion"]), "0.1.0");
}

TEST(MenuBar, AboutDictionaryHasAKeyForEachOptionPresent) {
  EXPECT_EQ([aboutPanelDictionary(AboutPanelOptions{}) count], 0U);
  NSDictionary* versionOnly = aboutPanelDictionary(AboutPanelOptions{.version = "1.2"});
  EXPECT_EQ([versionOnly count], 1U);
  EXPECT_EQ(text([versionOnly objectForKey:@"Version"]), "1.2");

  std::vector<std::uint8_t> pixels(2 * 3 * 4, 0x80);
  auto icon = RgbaImage::make(2, 3, Bytes(pixels.data(), pixels.size()));
  ASSERT_TRUE(icon.ok());
  NSDictionary* every = aboutPanelDictionary(AboutPanelOptions{
      .applicationName = "N",
      .applicationVersion = "1.2.3",
      .version = "1.2",
      .copyright = "(c) X",
      .applicationIcon = icon.value(),
      .credits = "thanks",
  });
  EXPECT_EQ([every count], 6U);
  EXPECT_EQ(text([every objectForKey:@"ApplicationName"]), "N");
  EXPECT_EQ(text([every objectForKey:@"ApplicationVersion"]), "1.2.3");
  EXPECT_EQ(text([every objectForKey:@"Version"]), "1.2");
  EXPECT_EQ(text([every objectForKey:@"Copyright"]), "(c) X");
  id credits = [every objectForKey:@"Credits"];
  ASSERT_TRUE([credits isKindOfClass:[NSAttributedString class]]);
  EXPECT_EQ(text([credits string]), "thanks");
  id image = [every objectForKey:@"ApplicationIcon"];
  ASSERT_TRUE([image isKindOfClass:[NSImage class]]);
  EXPECT_EQ([image size].width, 2);
  EXPECT_EQ([image size].height, 3);
}

TEST(MenuBar, AboutWithoutDetailsSendsTheStandardPanelAction) {
  auto about = StandardItem::make(StandardItemKind::About, MnemonicText("About"));
  ASSERT_TRUE(about.ok());
  auto submenu = Submenu::make(MnemonicText("App"), {about.value()});
  ASSERT_TRUE(submenu.ok());
  auto menu = Menu::make({submenu.value()});
  ASSERT_TRUE(menu.ok());
  RenderedMenu rendered = renderMenu(menu.value());
  NSMenuItem* item = [[[rendered.bar itemAtIndex:0] submenu] itemAtIndex:0];
  EXPECT_EQ(text(NSStringFromSelector([item action])), "orderFrontStandardAboutPanel:");
  EXPECT_EQ([item representedObject], nil);
}

TEST(MenuBar, ChoosingAboutOpensTheStandardPanel) {
  NSMenu* app = [itemTitled(installed.bar, "Ferroglen OS") submenu];
  NSUInteger before = [[NSApp windows] count];
  [app performActionForItemAtIndex:0];
  // GNUstep's standard panel is its info panel, titled with the options' name.
  NSPanel* panel = nil;
  ASSERT_TRUE(spinUntil([&] {
    for (NSWindow* w in [NSApp windows]) {
      if ([w isKindOfClass:[NSPanel class]] && [w isVisible]) panel = (NSPanel*)w;
    }
    return panel != nil;
  })) << "no panel after About; windows before: "
      << before;
  [panel close];
}

NSSize contentSize(NSWindow* w) { return [w contentRectForFrameRect:[w frame]].size; }

TEST(Window, TakesTheTitleSizesAndSwitches) {
  DelegatedWindow made = makeWindow(
      "Ferroglen OS", WindowGeometry{.size = {1280, 800}, .minSize = LogicalSize{1024, 640}}, WindowSwitches{}, [] {});
  NSWindow* w = made.window;
  EXPECT_EQ(text([w title]), "Ferroglen OS");
  EXPECT_EQ(contentSize(w).width, 1280);
  EXPECT_EQ(contentSize(w).height, 800);
  EXPECT_EQ([w contentMinSize].width, 1024);
  EXPECT_EQ([w contentMinSize].height, 640);
  // No maximum: GNUstep caps a window's frame at 9998 points, title bar
  // included; macOS keeps the largest float.
  constexpr CGFloat kUnbounded = 9000;
  EXPECT_GE([w contentMaxSize].width, kUnbounded);
  EXPECT_GE([w contentMaxSize].height, kUnbounded);
  EXPECT_EQ([w styleMask], NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable |
                               NSWindowStyleMaskResizable);

  setTitle(w, "Renamed");
  setContentSize(w, {1100, 700});
  setContentMinSize(w, std::nullopt);
  setContentMaxSize(w, LogicalSize{1500, kUnboundedLength});
  EXPECT_EQ(text([w title]), "Renamed");
  EXPECT_EQ(contentSize(w).width, 1100);
  EXPECT_EQ(contentSize(w).height, 700);
  EXPECT_EQ([w contentMinSize].width, 0);
  EXPECT_EQ([w contentMaxSize].width, 1500);
  EXPECT_GE([w contentMaxSize].height, kUnbounded) << "an open side has no bound";
  [w close];
}

TEST(Window, StyleMaskFollowsTheSwitches) {
  struct Case {
    bool decorations, closable, minimizable, resizable;
    NSWindowStyleMask mask;
  };
  const Case cases[] = {
      {true, true, true, true,
       NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable |
           NSWindowStyleMaskResizable},
      {true, false, false, false, NSWindowStyleMaskTitled},
      {true, true, false, true, NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskResizable},
      {false, false, false, false, NSWindowStyleMaskBorderless},
      {false, false, false, true, NSWindowStyleMaskResizable},
  };
  for (const Case& c : cases) {
    WindowSwitches switches;
    switches.decorations = c.decorations;
    switches.closable = c.closable;
    switches.minimizable = c.minimizable;
    switches.resizable = c.resizable;
    EXPECT_EQ(styleMaskFor(switches), c.mask) << c.decorations << c.closable << c.minimizable << c.resizable;
  }
}

TEST(Window, TheOtherSwitchesAppKitExpressesAreSet) {
  // The default switches leave AppKit's defaults alone.
  DelegatedWindow plain = makeWindow("plain", WindowGeometry{.size = {400, 300}}, WindowSwitches{}, [] {});
  EXPECT_EQ([plain.window level], NSNormalWindowLevel);
  EXPECT_TRUE([plain.window hasShadow]);
  EXPECT_TRUE([plain.window isOpaque]);
  EXPECT_TRUE([plain.window canBecomeKeyWindow]);
  // GNUstep has no sharing type or title visibility: the compat header
  // records what the backend set, which is what these read.
  EXPECT_EQ([plain.window sharingType], NSWindowSharingReadOnly);
  EXPECT_EQ([plain.window titleVisibility], NSWindowTitleVisible);
  [plain.window close];

  WindowSwitches switches;
  switches.maximizable = false;
  switches.shadow = false;
  switches.alwaysOnTop = true;
  switches.visibleOnAllWorkspaces = true;
  switches.contentProtected = true;
  switches.hiddenTitle = true;
  switches.transparent = true;
  switches.focusable = false;
  DelegatedWindow w = makeWindow("switched", WindowGeometry{.size = {400, 300}}, switches, [] {});
  EXPECT_EQ([w.window level], NSFloatingWindowLevel);
  EXPECT_FALSE([w.window hasShadow]);
  EXPECT_FALSE([w.window isOpaque]);
  EXPECT_FALSE([w.window canBecomeKeyWindow]) << "not focusable";
  EXPECT_FALSE([w.window canBecomeMainWindow]);
  // GNUstep takes a collection behaviour and keeps none: joining every
  // space is for a Mac to confirm.
  EXPECT_EQ([w.window sharingType], NSWindowSharingNone);
  EXPECT_EQ([w.window titleVisibility], NSWindowTitleHidden);
  [w.window close];

  WindowSwitches below;
  below.alwaysOnBottom = true;
  below.decorations = false;
  DelegatedWindow bottom = makeWindow("below", WindowGeometry{.size = {400, 300}}, below, [] {});
  EXPECT_LT([bottom.window level], NSNormalWindowLevel);
  EXPECT_TRUE([bottom.window canBecomeKeyWindow]) << "focusable without a title bar";
  [bottom.window close];
}

TEST(Window, ShownAsTheSwitchesSay) {
  WindowSwitches hidden;
  hidden.visible = false;
  hidden.fullscreen = true;
  DelegatedWindow h = makeWindow("hidden", WindowGeometry{.size = {400, 300}}, hidden, [] {});
  showWindow(h.window, hidden);
  EXPECT_FALSE([h.window isVisible]);
  EXPECT_EQ([h.window styleMask] & NSWindowStyleMaskFullScreen, 0U) << "a hidden window stays out of full screen";
#ifdef GNUSTEP
  EXPECT_EQ([h.window webshellFullScreenToggles], 0U);
#endif
  [h.window close];

  WindowSwitches full;
  full.fullscreen = true;
  DelegatedWindow f = makeWindow("full", WindowGeometry{.size = {400, 300}}, full, [] {});
  showWindow(f.window, full);
  EXPECT_TRUE([f.window isVisible]);
  // macOS enters full screen through an animation. GNUstep has no
  // full-screen mode: the compat header flips the mask at once and counts
  // the calls.
  EXPECT_TRUE(spinUntil([&] { return ([f.window styleMask] & NSWindowStyleMaskFullScreen) != 0; }));
#ifdef GNUSTEP
  EXPECT_EQ([f.window webshellFullScreenToggles], 1U);
#endif
  [f.window close];
}

TEST(Posting, WorkFromAnotherThreadRunsOnTheMainThreadInOrder) {
  constexpr int kCount = 200;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<int> offMain{0};
  std::thread poster([&] {
    for (int i = 0; i < kCount; ++i) {
      Application::post([&, i] {
        if (std::this_thread::get_id() != mainThread || ![NSThread isMainThread]) ++offMain;
        order.push_back(i);
      });
    }
  });
  poster.join();
  ASSERT_TRUE(spinUntil([&] { return order.size() == kCount; })) << "ran " << order.size() << " of " << kCount;
  EXPECT_EQ(offMain.load(), 0);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace webshell::cocoa

namespace {

using namespace webshell::cocoa;
using webshell::WindowGeometry;
using webshell::WindowSwitches;

enum class End { Quit, Close, Throw };

void chooseItem(const char* submenu, const char* title) {
  NSMenu* menu = [itemTitled(installed.bar, submenu) submenu];
  [menu performActionForItemAtIndex:[menu indexOfItemWithTitle:toNSString(title)]];
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#ifdef GNUSTEP
  countActivations();
#endif
  End end = End::Quit;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--end=close") end = End::Close;
    if (arg == "--end=throw") end = End::Throw;
  }

  @autoreleasepool {
    Application* app = nullptr;
    DelegatedWindow window;
    int windows = 0;
    // What the core does with the application's events: an exit request
    // stops the loop with 0, and so does the last window's close.
    ApplicationEvents events{
        .onLaunched =
            [&] {
              if (RUN_ALL_TESTS() != 0) {
                std::fflush(nullptr);
                std::_Exit(1);
              }
              switch (end) {
                case End::Quit:
                  Application::post([] { chooseItem("Ferroglen OS", "Quit Ferroglen OS"); });
                  break;
                case End::Close:
                  window = makeWindow("Ferroglen OS", WindowGeometry{.size = {1280, 800}}, WindowSwitches{}, [&] {
                    std::printf("window closed\n");
                    if (--windows == 0) app->stop(0);
                  });
                  ++windows;
                  [window.window makeKeyAndOrderFront:nil];
                  // The key window is the window manager's to give.
                  if (!spinUntil([&] { return [window.window isKeyWindow]; })) {
                    std::fprintf(stderr, "the window never became key\n");
                    std::_Exit(1);
                  }
                  Application::post([] { chooseItem("File", "Close Window"); });
                  break;
                case End::Throw:
                  Application::post([] { throw std::runtime_error("posted work failed"); });
                  break;
              }
            },
        .onExitRequested =
            [&] {
              std::printf("exit requested\n");
              app->stop(0);
            },
    };
    Application application(std::move(events));
    app = &application;
    webshell::MenuRegistry registry;
    if (auto r = webshell::installAppMenu(registry, menuRuntime, defaultMenu()); !r) {
      std::fprintf(stderr, "installing the menu failed: %s\n", r.error().message.c_str());
      return 1;
    }
    int status = application.run();
    std::printf("loop ended with %d\n", status);
    std::fflush(nullptr);
    std::_Exit(status);
  }
}
