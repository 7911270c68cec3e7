/*
 * Hands out the stored delay, then doubles it: 16 s becomes 32, capped at 30.
 */
#include "platform/shell/retry_schedule.hpp"

#include <algorithm>

namespace nolva::shell {

std::chrono::seconds RetrySchedule::next_delay() {
  const auto delay = next_;
  next_ = std::min(next_ * 2, kLongestDelay);
  return delay;
}

}  // namespace nolva::shell
