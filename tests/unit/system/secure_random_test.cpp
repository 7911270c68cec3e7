#include "platform/system/secure_random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <vector>

namespace nolva::system {
namespace {

TEST(SecureRandom, TwoDrawsDiffer) {
  std::array<std::uint8_t, 32> first{}, second{};
  ASSERT_TRUE(fill_secure_random(first).has_value());
  ASSERT_TRUE(fill_secure_random(second).has_value());
  EXPECT_NE(first, second);
}

TEST(SecureRandom, FillsLargeBuffersCompletelyWithEveryByteValue) {
  // Long reads may arrive in pieces; every piece must be filled. With 64 KiB of output each of the 256 byte
  // values is missing with a probability below 1e-100, and an unfilled tail would show as a run of zeros.
  std::vector<std::uint8_t> bytes(65536, 0);
  ASSERT_TRUE(fill_secure_random(bytes).has_value());
  std::bitset<256> seen;
  for (auto byte : bytes) seen.set(byte);
  EXPECT_TRUE(seen.all());
  std::size_t zeros_at_end = 0;
  while (zeros_at_end < bytes.size() && bytes[bytes.size() - 1 - zeros_at_end] == 0) ++zeros_at_end;
  EXPECT_LT(zeros_at_end, 8u);
}

TEST(SecureRandom, EmptyRequestSucceeds) { EXPECT_TRUE(fill_secure_random({}).has_value()); }

}  // namespace
}  // namespace nolva::system
