// The built-in groups behind a grant: every name a group lists is served,
// window operations reach the platform as checked values, and events go
// between pages and the process.

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "bridge_fixture.hpp"
#include "core/groups/builtin_groups.hpp"

namespace webshell {
namespace {

using nlohmann::json;

GrantEntry ownContent() {
  return GrantEntry{.origin = OwnContentCondition{}, .windowPatterns = {"*"}, .webviewPatterns = {}, .scopeId = {}};
}

PermissionPolicy grantingAllOf(std::initializer_list<std::string_view> groups) {
  PermissionPolicy policy;
  for (const auto& group : listedBuiltinGroups()) {
    if (std::find(groups.begin(), groups.end(), group.name) == groups.end()) continue;
    for (const auto& op : group.operations) policy.allowed[group.name + ":" + op] = {ownContent()};
  }
  return policy;
}

std::string describe(const WindowChange& change) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        std::ostringstream out;
        if constexpr (std::is_same_v<C, SetMaxSize>) {
          out << "max " << (c.size ? std::to_string(c.size->width) + "x" + std::to_string(c.size->height) : "none");
        } else if constexpr (std::is_same_v<C, SetPosition>) {
          out << "position " << c.outer.x << "," << c.outer.y;
        } else if constexpr (std::is_same_v<C, SetResizable>) {
          out << "resizable " << c.resizable;
        } else if constexpr (std::is_same_v<C, SetFullscreen>) {
          out << "fullscreen " << c.fullscreen;
        } else if constexpr (std::is_same_v<C, SetMaximized>) {
          out << "maximized " << c.maximized;
        } else if constexpr (std::is_same_v<C, SetMinimized>) {
          out << "minimized " << c.minimized;
        } else if constexpr (std::is_same_v<C, SetVisible>) {
          out << "visible " << c.visible;
        } else if constexpr (std::is_same_v<C, FocusWindow>) {
          out << "focus";
        } else if constexpr (std::is_same_v<C, StartDragging>) {
          out << "drag";
        } else if constexpr (std::is_same_v<C, FocusWebview>) {
          out << "focus webview";
        } else if constexpr (std::is_same_v<C, SetWebviewZoom>) {
          out << "zoom " << c.factor;
        }
        return out.str();
      },
      change);
}

using GroupTest = BridgeHostTest;

TEST_F(GroupTest, WindowOperationsReadThePlatformsStateAndHandItCheckedChanges) {
  build(grantingAllOf({"window", "webview"}), Builder(),
        {WindowSpec{.label = "main", .title = "Harness"},
         WindowSpec{.label = "fixed", .switches = {.maximizable = false}}});
  runtime->windows["main"] = WindowState{
      .title = "Harness",
      .innerSize = {800, 600},
      .innerPosition = {10, 40},
      .outerSize = {802, 630},
      .outerPosition = {9, 10},
      .scaleFactor = 2,
      .visible = true,
      .workArea = {{0, 30}, {1920, 1050}},
      .webview = {{0, 24}, {800, 576}},
  };
  runtime->windows["fixed"] = WindowState{.visible = true};
  struct Case {
    std::string command;
    std::string args;
    std::optional<json> value;  // else the error
    std::string error;
    std::string change;  // what reached the platform, if anything
  };
  const std::vector<Case> cases = {
      {"window:title", "{}", json("Harness"), "", ""},
      {"window:inner_size", "{}", json{{"width", 800}, {"height", 600}}, "", ""},
      {"window:outer_position", "{}", json{{"x", 9}, {"y", 10}}, "", ""},
      {"window:scale_factor", "{}", json(2), "", ""},
      {"window:is_maximized", "{}", json(false), "", ""},
      {"window:is_visible", R"({"label":"fixed"})", json(true), "", ""},
      {"window:title", R"({"label":"nope"})", {}, "window not found: nope", ""},
      {"webview:webview_position", "{}", json{{"x", 0}, {"y", 24}}, "", ""},
      {"webview:webview_size", "{}", json{{"width", 800}, {"height", 576}}, "", ""},
      {"window:set_position", R"({"x":-20,"y":30.5})", json(nullptr), "", "position -20,30.5"},
      {"window:set_position", R"({"x":1e6,"y":0})", {}, "invalid window position", ""},
      {"window:set_position", R"({"x":"1"})", {}, "Command window:set_position: \"x\" and \"y\" must be numbers", ""},
      {"window:set_max_size", R"({"width":1000,"height":700})", json(nullptr), "", "max 1000.000000x700.000000"},
      {"window:set_max_size", "{}", json(nullptr), "", "max none"},
      {"window:set_max_size", R"({"width":0,"height":700})", {}, "invalid maximum size", ""},
      {"window:set_max_size",
       R"({"width":10})",
       {},
       "Command window:set_max_size: \"width\" and \"height\" go together",
       ""},
      {"window:set_size", R"({"width":1e9,"height":700})", {}, "invalid window size", ""},
      {"window:set_fullscreen",
       R"({"fullscreen":"yes"})",
       {},
       "Command window:set_fullscreen: \"fullscreen\" must be a boolean",
       ""},
      {"window:set_resizable", R"({"resizable":false,"label":"fixed"})", json(nullptr), "", "resizable 0"},
      // The frame, centred on the work area, in whole pixels.
      {"window:center", "{}", json(nullptr), "", "position 559,240"},
      {"window:maximize", "{}", json(nullptr), "", "maximized 1"},
      {"window:toggle_maximize", "{}", json(nullptr), "", "maximized 0"},
      {"window:internal_toggle_maximize", "{}", json(nullptr), "", "maximized 1"},
      // Not for a window that may not be maximized.
      {"window:internal_toggle_maximize", R"({"label":"fixed"})", json(nullptr), "", ""},
      {"window:start_dragging", "{}", json(nullptr), "", "drag"},
      {"window:hide", "{}", json(nullptr), "", "visible 0"},
      {"webview:set_webview_zoom", R"({"factor":1.5})", json(nullptr), "", "zoom 1.5"},
      {"webview:set_webview_zoom", R"({"factor":0})", {}, "invalid zoom factor", ""},
      {"webview:set_webview_focus", R"({"label":"nope"})", {}, "webview not found: nope", ""},
  };
  for (const auto& c : cases) {
    runtime->changes.clear();
    auto a = send(request(c.command, c.args));
    const std::string what = c.command + " " + c.args;
    ASSERT_TRUE(a->answered) << what;
    if (c.value) {
      EXPECT_EQ(a->value, c.value) << what << ": " << a->error.value_or("");
    } else {
      EXPECT_EQ(a->error, c.error) << what;
    }
    std::string changed;
    for (const auto& [label, change] : runtime->changes) changed += describe(change);
    EXPECT_EQ(changed, c.change) << what;
  }

  EXPECT_EQ(send(request("webview:print"))->value, json(nullptr));
  EXPECT_EQ(runtime->printed, std::vector<std::string>{"main"});
}

TEST_F(GroupTest, APositionPastWhatThePlatformCanPlaceIsRefusedNamingTheBoundInLogicalPixels) {
  build(grantingAllOf({"window"}), Builder(), {WindowSpec{.label = "main"}, WindowSpec{.label = "hidpi"}});
  runtime->windows["hidpi"] = WindowState{.scaleFactor = 2, .visible = true};
  const std::string beyond = "Command window:set_position: the window cannot be placed beyond ±";
  struct Case {
    std::optional<double> limit;
    std::string args;
    std::string error;  // empty: placed
  };
  const Case cases[] = {
      {32767, R"({"x":32767,"y":-32767})", ""},
      {32767, R"({"x":32768,"y":0})", beyond + "32767 on this screen"},
      {32767, R"({"x":0,"y":-40000})", beyond + "32767 on this screen"},
      {32767, R"({"x":16383,"y":-16383,"label":"hidpi"})", ""},
      {32767, R"({"x":16384,"y":0,"label":"hidpi"})", beyond + "16383 on this screen"},
      {std::nullopt, R"({"x":99999,"y":-99999})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    runtime->coordinateLimit = c.limit;
    runtime->changes.clear();
    auto a = send(request("window:set_position", c.args));
    if (c.error.empty()) {
      EXPECT_EQ(a->value, json(nullptr)) << a->error.value_or("");
      EXPECT_EQ(runtime->changes.size(), 1U);
    } else {
      EXPECT_EQ(a->error, c.error);
      EXPECT_TRUE(runtime->changes.empty());
    }
  }
}

TEST_F(GroupTest, OnePrintDialogAWindowUntilThePlatformSaysItHasGone) {
  build(grantingAllOf({"webview"}), Builder(), {WindowSpec{.label = "main"}, WindowSpec{.label = "second"}});
  const std::string busy = "a print dialog is open for this window already";
  ASSERT_EQ(send(request("webview:print"))->value, json(nullptr));
  EXPECT_EQ(send(request("webview:print"))->error, busy);
  EXPECT_EQ(send(request("webview:print", R"({"label":"second"})"))->value, json(nullptr)) << "each window its own";
  ASSERT_EQ(runtime->printDialogs.size(), 2U);
  runtime->printDialogs[0]();
  EXPECT_EQ(send(request("webview:print"))->value, json(nullptr)) << "the dialog has gone";
  EXPECT_EQ(runtime->printed, (std::vector<std::string>{"main", "second", "main"}));

  // A start that fails leaves no dialog open.
  runtime->printDialogs[2]();
  runtime->failPrint = "no printing here";
  EXPECT_EQ(send(request("webview:print"))->error, "no printing here");
  EXPECT_EQ(send(request("webview:print"))->value, json(nullptr));
}

TEST_F(GroupTest, AWindowWithItsPrintDialogOpenIsNotClosedButRefusedUntilTheDialogHasGone) {
  build(grantingAllOf({"webview", "window"}), Builder(), {WindowSpec{.label = "main"}, WindowSpec{.label = "second"}});
  const std::string open = "a print dialog is open for this window; it can be closed once the dialog is dismissed";
  ASSERT_EQ(send(request("webview:print", R"({"label":"second"})"))->value, json(nullptr));
  EXPECT_EQ(send(request("window:close", R"({"label":"second"})"))->error, open);
  EXPECT_EQ(app->handle().getWebviewWindow("second")->close().error().message, open) << "from the process too";
  EXPECT_TRUE(runtime->changes.empty());

  runtime->printDialogs[0]();
  EXPECT_EQ(send(request("window:close", R"({"label":"second"})"))->value, json(nullptr));
  ASSERT_EQ(runtime->changes.size(), 1U);
  EXPECT_EQ(runtime->changes[0].first, "second");
  EXPECT_TRUE(std::holds_alternative<CloseWindow>(runtime->changes[0].second));
}

TEST_F(GroupTest, EventsGoBetweenPagesAndTheProcessAndStayWithTheirWebview) {
  PermissionPolicy policy = grantingAllOf({"event"});
  build(std::move(policy), Builder(), {WindowSpec{.label = "main"}, WindowSpec{.label = "second"}});
  const std::string own = "webshell://localhost/";

  std::vector<PageEvent> heard;
  auto listener = app->handle().listen("saved", [&](const PageEvent& e) { heard.push_back(e); });
  ASSERT_TRUE(listener);
  EXPECT_FALSE(app->handle().listen("no spaces", [](const PageEvent&) {}));

  auto listen = send(request("event:listen", R"({"event":"saved"})"), own, "main");
  ASSERT_TRUE(listen->value) << listen->error.value_or("");
  const std::string id = std::to_string((*listen->value)["id"].get<std::uint64_t>());
  EXPECT_EQ(send(request("event:listen", R"({"event":"a b"})"))->error,
            "an event name is made of letters, digits and \"-\", \"/\", \":\", \"_\"");

  // A page of another web view emits; the listening page and the process hear it.
  EXPECT_EQ(send(request("event:emit", R"({"event":"saved","payload":{"n":1}})"), own, "second")->value, json());
  EXPECT_EQ(send(request("event:emit_to", R"({"target":"second","event":"saved","payload":2})"), own, "main")->value,
            json());
  ASSERT_TRUE(app->handle().emit("saved", json("from the process")));
  ASSERT_TRUE(app->handle().emitTo("main", "saved", json(3)));
  auto got = send(request("channel:fetch", R"({"id":)" + id + "}"), own, "main");
  ASSERT_TRUE(got->value) << got->error.value_or("");
  EXPECT_EQ((*got->value)["items"], json({{{"event", "saved"}, {"payload", {{"n", 1}}}},
                                          {{"event", "saved"}, {"payload", "from the process"}},
                                          {{"event", "saved"}, {"payload", 3}}}));
  EXPECT_TRUE(heard.empty()) << "the process's handlers run from the loop";
  runtime->drainPosted();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].payload, json({{"n", 1}}));
  EXPECT_EQ(heard[0].source, "second");
  EXPECT_EQ(heard[1].source, std::nullopt);

  // Only the listening web view reads or removes its listener.
  EXPECT_EQ(send(request("channel:fetch", R"({"id":)" + id + "}"), own, "second")->error,
            "Channel " + id + " not found");
  EXPECT_EQ(send(request("event:unlisten", R"({"id":)" + id + "}"), own, "second")->error,
            "listener " + id + " not found");
  EXPECT_EQ(send(request("event:unlisten", R"({"id":)" + id + "}"), own, "main")->value, json());
  EXPECT_EQ(send(request("channel:fetch", R"({"id":)" + id + "}"), own, "main")->error, "Channel " + id + " not found")
      << "freed at once";

  // A web view that goes takes its listeners along.
  auto gone = send(request("event:listen", R"({"event":"saved"})"), own, "second");
  ASSERT_TRUE(gone->value);
  const std::string goneId = std::to_string((*gone->value)["id"].get<std::uint64_t>());
  runtime->options.callbacks.onWindowDestroyed("second");
  ASSERT_TRUE(app->handle().emit("saved", json(4)));
  EXPECT_EQ(send(request("channel:fetch", R"({"id":)" + goneId + "}"), own, "second")->error,
            "Channel " + goneId + " not found");

  app->handle().unlisten(*listener);
  ASSERT_TRUE(app->handle().emit("saved", json(5)));
  runtime->drainPosted();
  EXPECT_EQ(heard.size(), 3u);  // 4, and not 5
}

std::string idOf(const std::shared_ptr<Answer>& a) {
  return a->value ? std::to_string((*a->value)["id"].get<std::uint64_t>()) : "none: " + a->error.value_or("");
}

TEST_F(GroupTest, ANewDocumentEndsTheOldPagesListenersAndChannelsAndUnlistenFreesAtOnce) {
  build(grantingAllOf({"event"}), Builder(), {WindowSpec{.label = "main"}, WindowSpec{.label = "second"}});
  const std::string own = "webshell://localhost/";
  const auto commit = [this](const std::string& label) { runtime->options.callbacks.onPageCommitted(label); };
  const auto fetch = [&](const std::string& id, bool wait = false) {
    return send(request("channel:fetch", R"({"id":)" + id + (wait ? R"(,"wait":true})" : "}")), own, "main");
  };

  // Opened for the web view before its first page commits: that page's.
  auto early = app->handle().openChannel("main");
  ASSERT_TRUE(early);
  commit("main");
  commit("second");
  EXPECT_EQ(early->send(json(1)), ChannelSend::Queued);
  const std::string listener = idOf(send(request("event:listen", R"({"event":"saved"})"), own, "main"));
  const std::string other = idOf(send(request("event:listen", R"({"event":"saved"})"), own, "second"));
  ASSERT_TRUE(app->handle().emit("saved", json("first page")));
  EXPECT_EQ((*fetch(listener)->value)["items"], json({{{"event", "saved"}, {"payload", "first page"}}}));

  // The next document (a navigation, a reload, a reload after the web
  // process ended: each is a commit) ends them; a waiting collection is told.
  auto waiting = fetch(listener, true);
  EXPECT_FALSE(waiting->answered);
  commit("main");
  ASSERT_TRUE(waiting->answered);
  EXPECT_EQ(*waiting->value, (json{{"closed", true}, {"dropped", 0}, {"items", json::array()}}));
  EXPECT_EQ(fetch(listener)->error, "Channel " + listener + " not found");
  EXPECT_EQ(early->send(json(2)), ChannelSend::Closed);
  ASSERT_TRUE(app->handle().emit("saved", json("second page")));
  auto kept = send(request("channel:fetch", R"({"id":)" + other + "}"), own, "second");
  ASSERT_TRUE(kept->value) << kept->error.value_or("");
  EXPECT_EQ((*kept->value)["items"].size(), 2u) << "another web view's page stays";

  // A page that listens at load, loaded far more often than a web view has
  // channels; and listeners stopped without a collection after them.
  for (int i = 0; i < 400; ++i) {
    const std::string id = idOf(send(request("event:listen", R"({"event":"saved"})"), own, "main"));
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(id[0]))) << "load " << i << ": " << id;
    commit("main");
  }
  for (int i = 0; i < 400; ++i) {
    const std::string id = idOf(send(request("event:listen", R"({"event":"saved"})"), own, "main"));
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(id[0]))) << "pair " << i << ": " << id;
    ASSERT_EQ(send(request("event:unlisten", R"({"id":)" + id + "}"), own, "main")->value, json());
  }
}

TEST_F(GroupTest, AnEventForManyListenersIsHeldOnceAndAWebviewsQueuesAreBounded) {
  build(grantingAllOf({"event"}));
  runtime->options.callbacks.onPageCommitted("main");
  const std::string own = "webshell://localhost/";
  const json payload = json(std::string(1000000, 'x'));
  const auto textOf = [&](const std::string& name) {
    return std::string(R"({"event":")").size() + name.size() + std::string(R"(","payload":)").size() +
           payload.dump().size() + 1;
  };
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(idOf(send(request("event:listen", R"({"event":"big"})"), own, "main")));

  // Each channel holds 16 MiB, the same text for all of them.
  int delivered = 0;
  Result<void> last = success();
  for (int i = 0; i < 60 && (last = app->handle().emit("big", payload)); ++i) ++delivered;
  EXPECT_EQ(delivered, static_cast<int>(kMaxChannelBytes / textOf("big")));
  ASSERT_FALSE(last);
  EXPECT_EQ(last.error().message, "event big was dropped for 8 listeners whose queue is full");

  // Listeners of different events hold different texts: together, no more
  // than the web view's bound.
  for (auto& id : ids) send(request("event:unlisten", R"({"id":)" + id + "}"), own, "main");
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) {
    names.push_back("e" + std::to_string(i));
    send(request("event:listen", R"({"event":")" + names.back() + R"("})"), own, "main");
  }
  int queued = 0;
  for (int round = 0; round < 8; ++round) {
    for (const auto& name : names) queued += app->handle().emit(name, payload).ok() ? 1 : 0;
  }
  EXPECT_EQ(queued, static_cast<int>(kMaxWebviewChannelBytes / textOf("e0")));
}

TEST_F(GroupTest, TheMenuGroupBuildsTheDefaultMenuOnRequestAndLeavesTheInstalledOne) {
  build(grantingAllOf({"menu"}));
  auto installed = send(request("menu:items"));
  ASSERT_TRUE(installed->value) << installed->error.value_or("");
  auto built = send(request("menu:default"));
  ASSERT_TRUE(built->value) << built->error.value_or("");
  const json& menu = *built->value;
  ASSERT_EQ(menu["items"].size(), 6u);
  std::vector<std::string> titles;
  for (const auto& submenu : menu["items"]) titles.push_back(submenu["text"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"", "File", "Edit", "View", "Window", "Help"}));
  EXPECT_EQ(menu["items"][4]["id"], "__app_window_menu__");
  EXPECT_EQ(menu["items"][2]["items"][3],
            (json{{"id", menu["items"][2]["items"][3]["id"]}, {"kind", "item"}, {"text", "Cut"}, {"enabled", true}}));
  // The same menu as the installed one, but a new one: identifiers of its own.
  EXPECT_NE(menu["id"], (*installed->value)["id"]);
  json stripped = menu;
  json stripInstalled = *installed->value;
  for (json* m : {&stripped, &stripInstalled}) {
    m->erase("id");
    for (auto& submenu : (*m)["items"]) {
      if (!std::string(submenu["id"]).starts_with("__")) submenu.erase("id");
      for (auto& item : submenu["items"]) item.erase("id");
    }
  }
  EXPECT_EQ(stripped, stripInstalled);
  EXPECT_EQ(send(request("menu:items"))->value, installed->value) << "the application's menu stays";
}

}  // namespace
}  // namespace webshell
