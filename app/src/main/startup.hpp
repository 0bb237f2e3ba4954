#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "context/app_context.hpp"
#include "webshell/app.hpp"

namespace ferroglen {

inline constexpr std::size_t kContextStackSize = std::size_t{8} * 1024 * 1024;

// What start-up can be given instead of the product's own values. The program
// passes none; the fault-injection harness of the test suite uses them to
// reach each fatal path without a different product.
struct StartupSeams {
  std::size_t contextStackSize = kContextStackSize;
  TextConstants text;
  std::function<webshell::Result<webshell::AppContext>(const TextConstants&)> makeContext = makeAppContext;
  std::function<void(webshell::AppContext&)> adjustContext;
  std::unique_ptr<webshell::Facility> extraFacility;
};

// The whole start-up sequence; ends the process from within the event loop.
[[noreturn]] void start(StartupSeams seams = {});

}  // namespace ferroglen
