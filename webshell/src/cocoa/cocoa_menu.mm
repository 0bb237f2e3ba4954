#include "cocoa/cocoa_menu.h"

#include <algorithm>
#include <variant>

#include "cocoa/cocoa_runtime.h"

@implementation NSApplication (WebshellAboutPanel)

- (void)webshellOrderFrontStandardAboutPanelWithItemOptions:(id)sender {
  id options = [sender respondsToSelector:@selector(representedObject)] ? [sender representedObject] : nil;
  if ([options isKindOfClass:[NSDictionary class]]) {
    [self orderFrontStandardAboutPanelWithOptions:options];
  } else {
    [self orderFrontStandardAboutPanel:sender];
  }
}

@end

namespace webshell::cocoa {
namespace {

NSImage* imageFrom(const RgbaImage& icon) {
  // The core's pixels are RGBA with straight (not premultiplied) alpha.
  NSBitmapImageRep* rep = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:nullptr
                                                                  pixelsWide:icon.width()
                                                                  pixelsHigh:icon.height()
                                                               bitsPerSample:8
                                                             samplesPerPixel:4
                                                                    hasAlpha:YES
                                                                    isPlanar:NO
                                                              colorSpaceName:NSDeviceRGBColorSpace
                                                                bitmapFormat:NSBitmapFormatAlphaNonpremultiplied
                                                                 bytesPerRow:icon.width() * 4
                                                                bitsPerPixel:32];
  Bytes pixels = icon.pixels();
  if (!rep || [rep bitmapData] == nullptr || pixels.size() != std::size_t{icon.width()} * icon.height() * 4) {
    return nil;
  }
  std::copy(pixels.begin(), pixels.end(), [rep bitmapData]);
  NSImage* image = [[NSImage alloc] initWithSize:NSMakeSize(icon.width(), icon.height())];
  [image addRepresentation:rep];
  return image;
}

NSEventModifierFlags maskFor(std::uint64_t portable) {
  NSEventModifierFlags mask = 0;
  if (portable & kMacShiftMask) mask |= NSEventModifierFlagShift;
  if (portable & kMacControlMask) mask |= NSEventModifierFlagControl;
  if (portable & kMacOptionMask) mask |= NSEventModifierFlagOption;
  if (portable & kMacCommandMask) mask |= NSEventModifierFlagCommand;
  return mask;
}

NSMenu* newMenu(NSString* title, bool autoEnablesItems) {
  NSMenu* menu = [[NSMenu alloc] initWithTitle:title];
  [menu setAutoenablesItems:autoEnablesItems ? YES : NO];
  return menu;
}

NSMenuItem* newItem(NSString* title, SEL action, NSString* key) {
  NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:title action:action keyEquivalent:key];
  [item setTarget:nil];
  return item;
}

NSMenuItem* renderItem(const StandardItem& model) {
  NSString* title = toNSString(model.text.shown());
  NSString* key = model.accelerator ? toNSString(model.accelerator->keyEquivalent()) : @"";

  if (model.kind == StandardItemKind::Services) {
    NSMenuItem* holder = newItem(title, nullptr, key);
    NSMenu* services = newMenu(title, false);
    [holder setSubmenu:services];
    [holder setEnabled:model.enabled];
    return holder;
  }

  std::string_view selector = macSelector(model);
  NSMenuItem* item = newItem(title, NSSelectorFromString(toNSString(selector)), key);
  if (selector == "orderFrontStandardAboutPanelWithOptions:" && model.about) {
    [item setAction:@selector(webshellOrderFrontStandardAboutPanelWithItemOptions:)];
    [item setRepresentedObject:aboutPanelDictionary(aboutPanelOptions(*model.about))];
  }
  [item setKeyEquivalentModifierMask:model.accelerator ? maskFor(model.accelerator->keyEquivalentModifierMask()) : 0];
  [item setEnabled:model.enabled];
  return item;
}

NSMenu* renderSubmenu(const Submenu& model, RenderedMenu& rendered) {
  NSMenu* menu = newMenu(toNSString(model.title.shown()), model.autoEnablesItems);
  for (const MenuItem& entry : model.items) {
    if (std::holds_alternative<Separator>(entry)) {
      [menu addItem:[NSMenuItem separatorItem]];
    } else {
      const auto& item = std::get<StandardItem>(entry);
      NSMenuItem* rendering = renderItem(item);
      [menu addItem:rendering];
      rendered.items.insert_or_assign(item.id, rendering);
    }
  }
  return menu;
}

}  // namespace

NSDictionary* aboutPanelDictionary(const AboutPanelOptions& options) {
  NSMutableDictionary* dictionary = [NSMutableDictionary dictionary];
  if (options.applicationName) {
    [dictionary setObject:toNSString(*options.applicationName) forKey:NSAboutPanelOptionApplicationName];
  }
  if (options.applicationVersion) {
    [dictionary setObject:toNSString(*options.applicationVersion) forKey:NSAboutPanelOptionApplicationVersion];
  }
  if (options.version) [dictionary setObject:toNSString(*options.version) forKey:NSAboutPanelOptionVersion];
  // The panel has a copyright line but no named key for it.
  if (options.copyright) [dictionary setObject:toNSString(*options.copyright) forKey:@"Copyright"];
  if (options.applicationIcon) {
    if (NSImage* image = imageFrom(*options.applicationIcon)) {
      [dictionary setObject:image forKey:NSAboutPanelOptionApplicationIcon];
    }
  }
  if (options.credits) {
    [dictionary setObject:[[NSAttributedString alloc] initWithString:toNSString(*options.credits)]
                   forKey:NSAboutPanelOptionCredits];
  }
  return dictionary;
}

RenderedMenu renderMenu(const Menu& menu) {
  RenderedMenu rendered;
  rendered.bar = newMenu(@"", menu.autoEnablesItems);
  for (const Submenu& submenu : menu.submenus) {
    NSMenu* rendering = renderSubmenu(submenu, rendered);
    NSMenuItem* holder = newItem([rendering title], nullptr, @"");
    [holder setSubmenu:rendering];
    [holder setEnabled:submenu.enabled];
    [rendered.bar addItem:holder];
    rendered.submenus.insert_or_assign(submenu.id, rendering);
  }
  return rendered;
}

void installMainMenu(const RenderedMenu& menu) { [[NSApplication sharedApplication] setMainMenu:menu.bar]; }

namespace {

template <class Map>
auto renderingOf(const Map& map, std::string_view modelId) -> typename Map::mapped_type {
  // (A parameter named id would hide the type that nil is cast to.)
  auto it = map.find(modelId);
  return it == map.end() ? nil : it->second;
}

Error notRendered(std::string_view what, std::string_view modelId) {
  return Error{std::string(what) + " " + std::string(modelId) + " is not part of the installed menu"};
}

}  // namespace

Result<void> registerWindowsMenu(const RenderedMenu& menu, const Submenu& submenu) {
  NSMenu* rendering = renderingOf(menu.submenus, submenu.id);
  if (!rendering) return notRendered("submenu", submenu.id);
  [[NSApplication sharedApplication] setWindowsMenu:rendering];
  return success();
}

Result<void> registerHelpMenu(const RenderedMenu& menu, const Submenu& submenu) {
  NSMenu* rendering = renderingOf(menu.submenus, submenu.id);
  if (!rendering) return notRendered("submenu", submenu.id);
  [[NSApplication sharedApplication] setHelpMenu:rendering];
  return success();
}

Result<void> registerServicesMenu(const RenderedMenu& menu, const StandardItem& item) {
  NSMenuItem* rendering = renderingOf(menu.items, item.id);
  if (!rendering || ![rendering submenu]) return notRendered("Services item", item.id);
  [[NSApplication sharedApplication] setServicesMenu:[rendering submenu]];
  return success();
}

Result<void> CocoaRuntime::installMenu(const Menu& menu) {
  @autoreleasepool {
    menu_ = renderMenu(menu);
    installMainMenu(menu_);
    return success();
  }
}

// The core registers these during the build, before the loop has a pool.
Result<void> CocoaRuntime::setWindowsMenu(const Submenu& submenu) {
  @autoreleasepool {
    return registerWindowsMenu(menu_, submenu);
  }
}

Result<void> CocoaRuntime::setHelpMenu(const Submenu& submenu) {
  @autoreleasepool {
    return registerHelpMenu(menu_, submenu);
  }
}

Result<void> CocoaRuntime::setServicesMenu(const StandardItem& item) {
  @autoreleasepool {
    return registerServicesMenu(menu_, item);
  }
}

}  // namespace webshell::cocoa
