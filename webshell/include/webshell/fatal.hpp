#pragma once

/// @file
/// The end of the process on a failure it cannot go on from.

#include <string_view>

namespace webshell {

/// Writes the report to standard error and ends the process with status 101,
/// the start-up failure status. Other threads may still run: static
/// destructors are skipped so they never see torn-down state.
[[noreturn]] void fatal(std::string_view report);

/// What fatal() does after the report and before the end, such as stopping
/// children that must not outlive the process. It runs wherever things went
/// wrong, so it must be async-signal-safe. nullptr: nothing.
using FatalCleanup = void (*)() noexcept;
/// Sets what fatal() does before the end (nullptr: nothing).
void setFatalCleanup(FatalCleanup cleanup);

}  // namespace webshell
