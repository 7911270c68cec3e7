/*
 * Checks that known HTTP status codes give their standard phrase and that 299, which has none,
 * gives an empty text.
 */
#include "platform/shell/reason_phrase.hpp"

#include <gtest/gtest.h>

namespace nolva::shell {
namespace {

TEST(ReasonPhrase, NamesKnownCodesAndLeavesOthersEmpty) {
  EXPECT_EQ(reason_phrase(200), "OK");
  EXPECT_EQ(reason_phrase(405), "Method Not Allowed");
  EXPECT_EQ(reason_phrase(500), "Internal Server Error");
  EXPECT_EQ(reason_phrase(299), "");
}

}  // namespace
}  // namespace nolva::shell
