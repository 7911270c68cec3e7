/*
 * Tests header lookup by name and the responder that passes a response to its callback.
 */
#include "platform/shell/web_request.hpp"
#include "platform/shell/window_shell.hpp"

#include <gtest/gtest.h>

namespace nolva::shell {
namespace {

TEST(FindHeader, MatchesNameWithoutRegardToCaseAndTakesTheFirst) {
  const Headers headers{{"Content-Type", "a"}, {"host-callback", "1"}, {"CONTENT-TYPE", "b"}};
  EXPECT_EQ(find_header(headers, "content-type"), "a");
  EXPECT_EQ(find_header(headers, "Host-Callback"), "1");
  EXPECT_FALSE(find_header(headers, "Host-Error").has_value());
  // The whole name has to match; a mere beginning of one finds nothing.
  EXPECT_FALSE(find_header(headers, "Content-Typ").has_value());
}

TEST(Responder, DeliversExactlyOnce) {
  int calls = 0;
  Responder respond([&](WebResponse response) {
    ++calls;
    EXPECT_EQ(response.status, 405);
  });
  EXPECT_FALSE(respond.answered());
  respond(WebResponse{405, {}, {}});
  // The second response must be dropped: if it were delivered, the count would reach 2 and its
  // status 200 would fail the check inside the callback.
  respond(WebResponse{200, {}, {}});
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(respond.answered());
}

}  // namespace
}  // namespace nolva::shell
