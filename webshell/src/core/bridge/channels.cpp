#include "core/bridge/channels.hpp"

#include <memory>
#include <string>

#include "webshell/app.hpp"

namespace webshell {

ChannelStore& ChannelStore::of(const AppHandle& app) {
  if (auto existing = app.state<ChannelStore>()) return *existing.value();
  (void)app.manage(std::make_shared<ChannelStore>());
  return *app.state<ChannelStore>().value();
}

std::uint64_t ChannelStore::open() {
  std::lock_guard lock(mutex_);
  std::uint64_t id = next_++;
  queues_[id];
  return id;
}

bool ChannelStore::push(std::uint64_t id, nlohmann::json item) {
  std::lock_guard lock(mutex_);
  auto it = queues_.find(id);
  if (it == queues_.end() || it->second.size() >= kMaxQueued) return false;
  it->second.push_back(std::move(item));
  return true;
}

Result<nlohmann::json> ChannelStore::collect(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = queues_.find(id);
  if (it == queues_.end()) return Error{"Channel " + std::to_string(id) + " not found"};
  nlohmann::json out = nlohmann::json::array();
  for (auto& item : it->second) out.push_back(std::move(item));
  it->second.clear();
  return out;
}

void ChannelStore::close(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  queues_.erase(id);
}

}  // namespace webshell
