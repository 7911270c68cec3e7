/*
 * Keeps granted attempts oldest first; one exactly `period_` old has expired and frees its place.
 */
#include "platform/shell/recovery_budget.hpp"

namespace nolva::shell {

bool RecoveryBudget::try_spend(Clock::time_point now) {
  while (!spent_.empty() && now - spent_.front() >= period_) spent_.pop_front();
  if (spent_.size() >= attempts_) return false;
  spent_.push_back(now);
  return true;
}

}  // namespace nolva::shell
