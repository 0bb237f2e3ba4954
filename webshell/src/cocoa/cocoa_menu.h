#pragma once

// The portable menu model rendered as AppKit's menu bar.

#include <functional>
#include <map>
#include <string>

#include "cocoa/cocoa_support.h"
#include "webshell/menu.hpp"
#include "webshell/result.hpp"

namespace webshell::cocoa {

// The menu bar, and its parts by the model's identifiers, so that the core
// can name the ones the platform treats specially.
struct RenderedMenu {
  NSMenu* bar = nil;
  std::map<std::string, NSMenu*, std::less<>> submenus;
  std::map<std::string, NSMenuItem*, std::less<>> items;
};

// Every submenu and item of the model, in order: shown texts, key
// equivalents with their masks, actions sent to the first responder (no
// target), and automatic enabling off on every menu.
RenderedMenu renderMenu(const Menu& menu);

// The core's About panel options as the dictionary that
// orderFrontStandardAboutPanelWithOptions: takes: a key for each field
// present, none for the others.
NSDictionary* aboutPanelDictionary(const AboutPanelOptions& options);

// Makes the rendered bar the application's main menu. Main thread.
void installMainMenu(const RenderedMenu& menu);

// Register a part of the installed menu with the application: the submenu
// the system lists the open windows in, the one it adds its help search to,
// and the Services item's submenu, which it fills. Each fails when the part
// is not in the rendered menu. Main thread.
Result<void> registerWindowsMenu(const RenderedMenu& menu, const Submenu& submenu);
Result<void> registerHelpMenu(const RenderedMenu& menu, const Submenu& submenu);
Result<void> registerServicesMenu(const RenderedMenu& menu, const StandardItem& item);

}  // namespace webshell::cocoa

// The action of an About item with details: the item carries the options
// (its represented object), and NSApplication, which answers this in the
// responder chain, shows the standard panel with them. A menu item cannot
// send orderFrontStandardAboutPanelWithOptions: itself, since its action's
// argument is the item.
@interface NSApplication (WebshellAboutPanel)
- (void)webshellOrderFrontStandardAboutPanelWithItemOptions:(id)sender;
@end
