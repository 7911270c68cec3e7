#include "platform/url/url.hpp"

#include <gtest/gtest.h>

namespace nolva::url {
namespace {

TEST(Url, DashboardAddress) {
  const auto url = parse("https://app.quillmere.ai/dashboard/agents");
  ASSERT_TRUE(url) << url.error().message;
  EXPECT_EQ(url->href(), "https://app.quillmere.ai/dashboard/agents");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->hostname(), "app.quillmere.ai");
  EXPECT_EQ(url->pathname(), "/dashboard/agents");
  EXPECT_EQ(url->origin(), "https://app.quillmere.ai");
}

}  // namespace
}  // namespace nolva::url
