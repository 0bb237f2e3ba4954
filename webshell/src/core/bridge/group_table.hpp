#pragma once

// The names of the built-in groups and their operations: what a grant can
// name, what the catalogue lists, and what the groups register.

#include <span>
#include <string_view>

namespace webshell {

struct GroupTableEntry {
  std::string_view name;
  std::span<const std::string_view> operations;
  // The operations that only read; the catalogue's default set.
  std::span<const std::string_view> defaults;
};

std::span<const GroupTableEntry> builtinGroupTable();

}  // namespace webshell
