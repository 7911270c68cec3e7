#include <gtest/gtest.h>

#include <vector>

#include "platform/shell/recovery_budget.hpp"
#include "platform/shell/retry_schedule.hpp"

namespace nolva::shell {
namespace {

using namespace std::chrono_literals;
using Clock = RecoveryBudget::Clock;

TEST(RecoveryBudget, AllowsAttemptsUpToTheLimitWithinThePeriodAndRecoversAsTheyAgeOut) {
  RecoveryBudget budget(3, 60s);
  const Clock::time_point start{};
  EXPECT_TRUE(budget.try_spend(start));
  EXPECT_TRUE(budget.try_spend(start + 10s));
  EXPECT_TRUE(budget.try_spend(start + 20s));
  EXPECT_FALSE(budget.try_spend(start + 59s));
  // A refused attempt does not count: at 60 s only the first has aged out, so exactly one more is allowed.
  EXPECT_TRUE(budget.try_spend(start + 60s));
  EXPECT_FALSE(budget.try_spend(start + 61s));
  EXPECT_TRUE(budget.try_spend(start + 70s));
}

TEST(RecoveryBudget, TheShellsBudgets) {
  const Clock::time_point start{};
  auto renderer = renderer_reload_budget();
  auto webview = webview_recreation_budget();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(renderer.try_spend(start + i * 1s));
    EXPECT_TRUE(webview.try_spend(start + i * 1min));
  }
  EXPECT_FALSE(renderer.try_spend(start + 59s));
  EXPECT_TRUE(renderer.try_spend(start + 60s));
  EXPECT_FALSE(webview.try_spend(start + 4min + 59s));
  EXPECT_TRUE(webview.try_spend(start + 5min));
}

TEST(RetrySchedule, DoublesFromTwoSecondsUpToThirtyAndStartsAgainAfterReset) {
  RetrySchedule schedule;
  std::vector<std::chrono::seconds> delays;
  for (int i = 0; i < 7; ++i) delays.push_back(schedule.next_delay());
  EXPECT_EQ(delays, (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s, 30s, 30s, 30s}));
  schedule.reset();
  EXPECT_EQ(schedule.next_delay(), 2s);
}

}  // namespace
}  // namespace nolva::shell
