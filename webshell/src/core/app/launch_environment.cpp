#include "core/app/launch_environment.hpp"

#include <string>
#include <vector>

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace webshell {
namespace {

struct Snapshot {
  // Copies, so that nothing the process later does to the environment or to
  // the memory it started in can change what children get.
  std::vector<std::string> entries;
  std::vector<char*> pointers;

  Snapshot() {
    for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
    pointers.reserve(entries.size() + 1);
    for (auto& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
  }
};

const Snapshot& snapshot() {
  static const Snapshot taken;
  return taken;
}

// Taken during static initialisation, before main can change anything.
[[maybe_unused]] const Snapshot& atLaunch = snapshot();

}  // namespace

char* const* launchEnvironment() { return snapshot().pointers.data(); }

}  // namespace webshell
