#include "cocoa/cocoa_support.h"

#include <vector>

namespace webshell::cocoa {
namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isLead(unichar u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isTrail(unichar u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string toStdString(NSString* text) {
  if (!text) return {};
  // By hand: Foundation's conversions differ on lone surrogates (nil on
  // macOS, empty data under GNUstep, lossy or not).
  const NSUInteger length = [text length];
  std::vector<unichar> units(length);
  [text getCharacters:units.data() range:NSMakeRange(0, length)];
  std::string out;
  out.reserve(length * 3);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const unichar u = units[i];
    if (isLead(u) && i + 1 < units.size() && isTrail(units[i + 1])) {
      appendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (isLead(u) || isTrail(u)) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

namespace {

// The method's implementation as the function type it has (through the
// generic function pointer, the one cast between function types that is
// well defined).
template <class Function>
Function implementationOf(id object, SEL selector) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>([object methodForSelector:selector]));
}

}  // namespace

bool sendIfAnswered(id object, SEL selector) {
  if (![object respondsToSelector:selector]) return false;
  implementationOf<void (*)(id, SEL)>(object, selector)(object, selector);
  return true;
}

bool sendIfAnswered(id object, SEL selector, BOOL argument) {
  if (![object respondsToSelector:selector]) return false;
  implementationOf<void (*)(id, SEL, BOOL)>(object, selector)(object, selector, argument);
  return true;
}

void activateApplication() {
  NSApplication* app = [NSApplication sharedApplication];
  // Started from a terminal, the terminal is the active application, and
  // macOS 14's activate only asks: the system grants it when the active
  // application yielded, which a terminal never does, and the window stays
  // behind it without key focus. The older call still takes the front on 11
  // to 15 (deprecated from 14, not removed). By selector, so that an SDK
  // that drops its declaration still builds; activate is for a macOS that
  // no longer answers it.
  if (sendIfAnswered(app, @selector(activateIgnoringOtherApps:), YES)) return;
  sendIfAnswered(app, @selector(activate));
}

}  // namespace webshell::cocoa
