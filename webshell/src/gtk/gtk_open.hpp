#pragma once

// Opening an address with the user's default application for it, through GIO.

#include <string>

#include "webshell/result.hpp"

namespace webshell::gtk {

// GIO picks the handler for the address's scheme and passes the address as a
// single argument; nothing goes through a shell. The handler gets the
// environment the application was launched with.
Result<void> openWithDefaultApp(const std::string& address);

}  // namespace webshell::gtk
