#pragma once

// The portable menu model rendered as AppKit's menu bar.

#include "cocoa/cocoa_support.h"
#include "webshell/menu.hpp"

namespace webshell::cocoa {

// The menu bar and the submenus that AppKit is told about by role.
struct RenderedMenu {
  NSMenu* bar = nil;
  NSMenu* windowsMenu = nil;   // the submenu kWindowMenuId, if any
  NSMenu* helpMenu = nil;      // the submenu kHelpMenuId, if any
  NSMenu* servicesMenu = nil;  // the Services item's submenu, if any
};

// Every submenu and item of the model, in order: shown texts, key
// equivalents with their masks, actions sent to the first responder (no
// target), and automatic enabling off on every menu.
RenderedMenu renderMenu(const Menu& menu);

// The core's About panel options as the dictionary that
// orderFrontStandardAboutPanelWithOptions: takes: a key for each field
// present, none for the others.
NSDictionary* aboutPanelDictionary(const AboutPanelOptions& options);

// Makes the rendered bar the main menu and registers the Window, Help and
// Services submenus with the application. Main thread.
void installMenu(const RenderedMenu& menu);

}  // namespace webshell::cocoa

// The action of an About item with details: the item carries the options
// (its represented object), and NSApplication, which answers this in the
// responder chain, shows the standard panel with them. A menu item cannot
// send orderFrontStandardAboutPanelWithOptions: itself, since its action's
// argument is the item.
@interface NSApplication (WebshellAboutPanel)
- (void)webshellOrderFrontStandardAboutPanelWithItemOptions:(id)sender;
@end
