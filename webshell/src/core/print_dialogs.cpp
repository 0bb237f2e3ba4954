#include "core/print_dialogs.hpp"

namespace webshell {

Result<void> printWebview(WindowRegistry& windows, Runtime& runtime, const std::string& label) {
  if (auto r = windows.beginPrint(label); !r) return r;
  auto started = runtime.printWebview(label, [&windows, label] { windows.endPrint(label); });
  if (!started) windows.endPrint(label);
  return started;
}

}  // namespace webshell
