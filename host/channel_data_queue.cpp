/*
 * Hands out counter-made ids for stored bodies and moves each body out on its first take, with one
 * mutex guarding the map.
 */
#include "host/channel_data_queue.hpp"

namespace nolva::host {

std::uint32_t ChannelDataQueue::store(InvokeBody body) {
  const std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  // After the counter wraps, a body still waiting under the same id is replaced.
  items_.insert_or_assign(id, std::move(body));
  return id;
}

std::optional<InvokeBody> ChannelDataQueue::take(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto found = items_.find(id);
  if (found == items_.end()) return std::nullopt;
  InvokeBody body = std::move(found->second);
  items_.erase(found);
  return body;
}

std::size_t ChannelDataQueue::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace nolva::host
