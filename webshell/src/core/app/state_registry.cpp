#include "core/app/state_registry.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <string>

namespace webshell {

bool StateRegistry::add(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(mutex_);
  return states_.emplace(type, std::move(value)).second;
}

Result<std::shared_ptr<void>> StateRegistry::find(std::type_index type) const {
  {
    std::lock_guard lock(mutex_);
    if (auto it = states_.find(type); it != states_.end()) return it->second;
  }
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : type.name();
  std::free(readable);
  return Error{"state of type " + name + " was requested before it was registered"};
}

}  // namespace webshell
