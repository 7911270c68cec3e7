#pragma once

// Bodies too large to hand to a page as script text wait here until the page fetches them over the request
// scheme. Shared by every web view; each item is answered once.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "host/invoke_message.hpp"

namespace nolva::host {

class ChannelDataQueue {
 public:
  // Stores the body under the next id (0, 1, 2, ...; wraps after 2^32 items) and returns that id.
  std::uint32_t store(InvokeBody body);
  // Removes and returns the body stored under the id, if it is still there.
  std::optional<InvokeBody> take(std::uint32_t id);
  [[nodiscard]] std::size_t size() const;

 private:
  std::atomic<std::uint32_t> next_id_{0};
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, InvokeBody> items_;
};

}  // namespace nolva::host
