#pragma once

// Typed shared state that facilities register once and any thread looks up.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "webshell/result.hpp"

namespace webshell {

class StateRegistry {
 public:
  // False if state of this type was registered already; the first stays.
  bool add(std::type_index type, std::shared_ptr<void> value);
  // Fails with a message that names the type when it was never registered.
  [[nodiscard]] Result<std::shared_ptr<void>> find(std::type_index type) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace webshell
