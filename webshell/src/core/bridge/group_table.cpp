#include "core/bridge/group_table.hpp"

#include <array>
#include <map>
#include <string>

#include "webshell/bridge.hpp"

namespace webshell {
namespace {

using namespace std::string_view_literals;

constexpr std::array kPathOps{"resolve_directory"sv, "resolve"sv, "normalize"sv, "join"sv,
                              "dirname"sv,           "extname"sv, "basename"sv,  "is_absolute"sv};
constexpr std::array kEventOps{"listen"sv, "unlisten"sv, "emit"sv, "emit_to"sv};
constexpr std::array kWindowOps{"get_all_windows"sv,
                                "title"sv,
                                "inner_size"sv,
                                "outer_size"sv,
                                "inner_position"sv,
                                "outer_position"sv,
                                "scale_factor"sv,
                                "is_maximized"sv,
                                "is_minimized"sv,
                                "is_fullscreen"sv,
                                "is_focused"sv,
                                "is_visible"sv,
                                "set_title"sv,
                                "set_size"sv,
                                "set_min_size"sv,
                                "set_max_size"sv,
                                "set_position"sv,
                                "set_resizable"sv,
                                "set_fullscreen"sv,
                                "set_focus"sv,
                                "maximize"sv,
                                "unmaximize"sv,
                                "toggle_maximize"sv,
                                "minimize"sv,
                                "unminimize"sv,
                                "show"sv,
                                "hide"sv,
                                "close"sv,
                                "center"sv,
                                "start_dragging"sv,
                                "internal_toggle_maximize"sv};
constexpr std::array kWindowDefaults{"get_all_windows"sv, "title"sv,          "inner_size"sv,   "outer_size"sv,
                                     "inner_position"sv,  "outer_position"sv, "scale_factor"sv, "is_maximized"sv,
                                     "is_minimized"sv,    "is_fullscreen"sv,  "is_focused"sv,   "is_visible"sv};
constexpr std::array kWebviewOps{"get_all_webviews"sv,  "webview_size"sv,     "webview_position"sv,
                                 "set_webview_focus"sv, "set_webview_zoom"sv, "print"sv};
constexpr std::array kWebviewDefaults{"get_all_webviews"sv, "webview_size"sv, "webview_position"sv};
constexpr std::array kAppOps{"version"sv, "name"sv, "identifier"sv, "default_window_icon"sv};
constexpr std::array kResourceOps{"close"sv};
constexpr std::array kImageOps{"size"sv, "rgba"sv};
constexpr std::array kMenuOps{"items"sv};
constexpr std::array kChannelOps{"fetch"sv};

constexpr std::array kTable{
    GroupTableEntry{"path", kPathOps, kPathOps},
    GroupTableEntry{"event", kEventOps, kEventOps},
    GroupTableEntry{"window", kWindowOps, kWindowDefaults},
    GroupTableEntry{"webview", kWebviewOps, kWebviewDefaults},
    GroupTableEntry{"app", kAppOps, kAppOps},
    GroupTableEntry{"resources", kResourceOps, kResourceOps},
    GroupTableEntry{"image", kImageOps, kImageOps},
    GroupTableEntry{"menu", kMenuOps, kMenuOps},
    GroupTableEntry{"channel", kChannelOps, kChannelOps},
};

std::string ruleName(std::string_view op) {
  std::string rule = "allow-";
  for (char c : op) rule.push_back(c == '_' ? '-' : c);
  return rule;
}

}  // namespace

std::span<const GroupTableEntry> builtinGroupTable() { return kTable; }

CatalogueGroup catalogueGroup(std::span<const std::string_view> operations,
                              std::span<const std::string_view> defaults) {
  CatalogueGroup entry;
  for (auto op : operations) entry.rules.push_back(ruleName(op));
  for (auto op : defaults) entry.defaultSet.push_back(ruleName(op));
  return entry;
}

std::map<std::string, CatalogueGroup, std::less<>> builtinCatalogue() {
  std::map<std::string, CatalogueGroup, std::less<>> out;
  for (const auto& group : kTable)
    out.emplace(std::string(group.name), catalogueGroup(group.operations, group.defaults));
  return out;
}

}  // namespace webshell
