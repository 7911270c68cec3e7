#pragma once

// When to try again a main-frame navigation that got no answer at all (the service unreachable, the network
// down): soon at first, then less and less often, never more than half a minute apart, so that a service coming
// back is found quickly without the host hammering a network that is gone.

#include <chrono>

namespace nolva::shell {

class RetrySchedule {
 public:
  static constexpr std::chrono::seconds kFirstDelay{2};
  static constexpr std::chrono::seconds kLongestDelay{30};

  // The wait before the next try: 2, 4, 8, 16, then 30 s for every further one.
  [[nodiscard]] std::chrono::seconds next_delay();
  // A document arrived or the user went elsewhere: the next failure starts again at the first delay.
  void reset() noexcept { next_ = kFirstDelay; }

 private:
  std::chrono::seconds next_ = kFirstDelay;
};

}  // namespace nolva::shell
