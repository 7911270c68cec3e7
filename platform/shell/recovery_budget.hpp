#pragma once

// How often a shell may bring a web view back by itself. A page or runtime that keeps failing must end in
// something the user can see and act on (the runtime's error page, the failure report), not in an endless loop
// of reloads or restarts.

#include <chrono>
#include <cstddef>
#include <deque>

namespace nolva::shell {

class RecoveryBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RecoveryBudget(std::size_t attempts, Clock::duration period) : attempts_(attempts), period_(period) {}

  // Counts an attempt at `now` and says yes when fewer than `attempts` were counted within the `period` before
  // it; a refused attempt is not counted, so the budget comes back as old attempts age out.
  bool try_spend(Clock::time_point now);

 private:
  std::size_t attempts_;
  Clock::duration period_;
  std::deque<Clock::time_point> spent_;
};

// A page whose renderer died is reloaded at most this often; after that the runtime's error page stays.
inline RecoveryBudget renderer_reload_budget() { return {3, std::chrono::seconds(60)}; }
// A web view whose browser process went away is created again at most this often; after that the run fails.
inline RecoveryBudget webview_recreation_budget() { return {3, std::chrono::minutes(5)}; }

}  // namespace nolva::shell
