/*
 * Checks when a failed navigation is tried again and how long the wait is. A failure with its
 * status goes in through failed, which returns the delay or nothing; take_due then hands out the
 * waiting address once. Navigations that start and documents that commit are reported as well, and
 * they decide whether the schedule goes on or begins again. No clock is involved, as the delays
 * are returned and not waited for.
 */
#include "platform/webview2/navigation_retry.hpp"

#include <gtest/gtest.h>

namespace nolva::webview2 {
namespace {

using namespace std::chrono_literals;

// The numbers match WebView2's COREWEBVIEW2_WEB_ERROR_STATUS. The second argument in the tests is
// the HTTP status, with 0 for no response.
constexpr int kUnknown = 0, kCertificateExpired = 2, kServerUnreachable = 6, kTimeout = 7, kInvalidResponse = 8,
              kAborted = 9, kReset = 10, kDisconnected = 11, kCannotConnect = 12, kNameNotResolved = 13, kCanceled = 14;
const std::string kDashboard = "https://app.example.test/dashboard/agents";

TEST(NavigationRetry, OnlyNavigationsThatGotNoAnswerAtAllAreRetried) {
  for (int status : {kServerUnreachable, kTimeout, kAborted, kReset, kDisconnected, kCannotConnect, kNameNotResolved}) {
    EXPECT_TRUE(NavigationRetry::got_no_answer(status, 0)) << status;
  }
  for (int status : {kUnknown, kCertificateExpired, kInvalidResponse, kCanceled}) {
    EXPECT_FALSE(NavigationRetry::got_no_answer(status, 0)) << status;
  }
  // The server answered (503 and the like): the page's business, whatever the runtime calls the failure.
  EXPECT_FALSE(NavigationRetry::got_no_answer(kUnknown, 503));
  EXPECT_FALSE(NavigationRetry::got_no_answer(kCannotConnect, 503));
  NavigationRetry retry;
  EXPECT_EQ(retry.failed(kDashboard, kUnknown, 503), std::nullopt);
  EXPECT_FALSE(retry.waiting());
}

TEST(NavigationRetry, TriesTheSameAddressOnTheScheduleUntilADocumentCommits) {
  NavigationRetry retry;
  EXPECT_EQ(retry.failed(kDashboard, kCannotConnect, 0), 2s);
  EXPECT_EQ(retry.take_due(), kDashboard);
  EXPECT_EQ(retry.take_due(), std::nullopt) << "one try per wait";
  retry.navigation_started(kDashboard);
  EXPECT_EQ(retry.failed(kDashboard, kNameNotResolved, 0), 4s);
  retry.navigation_started(kDashboard);
  EXPECT_EQ(retry.failed(kDashboard, kTimeout, 0), 8s);
  retry.navigation_started(kDashboard);
  EXPECT_EQ(retry.failed(kDashboard, kReset, 0), 16s);
  // The next failure moves the schedule on even without a started navigation in between. Doubling
  // ends here: after 16 comes 30, and 30 is kept from then on.
  EXPECT_EQ(retry.failed(kDashboard, kReset, 0), 30s);
  EXPECT_EQ(retry.failed(kDashboard, kReset, 0), 30s);
  retry.document_committed();
  EXPECT_FALSE(retry.waiting());
  EXPECT_EQ(retry.failed(kDashboard, kCannotConnect, 0), 2s) << "a document starts the schedule again";
}

TEST(NavigationRetry, ANavigationToTheSameAddressTakesThePlaceOfTheWaitingTry) {
  // The user's reload, or one the runtime makes by itself: no second try is added, the schedule goes on.
  NavigationRetry retry;
  EXPECT_EQ(retry.failed(kDashboard, kCannotConnect, 0), 2s);
  retry.navigation_started(kDashboard);
  EXPECT_FALSE(retry.waiting());
  EXPECT_EQ(retry.take_due(), std::nullopt);
  // The second step, 4s, shows that the reload took the waiting try away but not the count of
  // failures.
  EXPECT_EQ(retry.failed(kDashboard, kCannotConnect, 0), 4s);
}

TEST(NavigationRetry, TheUserGoingElsewhereEndsRetrying) {
  NavigationRetry retry;
  EXPECT_EQ(retry.failed(kDashboard, kCannotConnect, 0), 2s);
  EXPECT_EQ(retry.failed(kDashboard, kCannotConnect, 0), 4s);
  retry.navigation_started("https://elsewhere.example/");
  EXPECT_EQ(retry.take_due(), std::nullopt);
  // Going on would have given 8s after 2s and 4s, so 2s proves that the other address wiped the
  // count.
  EXPECT_EQ(retry.failed(kDashboard, kCannotConnect, 0), 2s);
  // A failure of another address starts its own schedule.
  EXPECT_EQ(retry.failed("https://elsewhere.example/", kCannotConnect, 0), 2s);
  // One address waits at a time: the later failure has taken the place of the dashboard's waiting
  // try.
  EXPECT_EQ(retry.take_due(), "https://elsewhere.example/");
}

}  // namespace
}  // namespace nolva::webview2
