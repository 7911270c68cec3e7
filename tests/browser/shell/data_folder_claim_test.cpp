// The run's claim on its data folder, without a browser: the folder's checks, and a later claim of the same
// folder raising the first run instead of starting.

#include "platform/chromium/data_folder_claim.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace nolva::chromium {
namespace {

class DataFolderClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "nolva-claim-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(DataFolderClaimTest, AMissingFolderIsCreatedAndAFileInItsPlaceIsNamedAsNoFolder) {
  const auto nested = (root_ / "a" / "b").string();
  auto lock = open_data_folder_lock(nested);
  ASSERT_TRUE(lock) << lock.error().message;
  ::close(*lock);
  EXPECT_TRUE(std::filesystem::is_directory(nested));

  const auto file = (root_ / "file").string();
  std::ofstream(file) << "x";
  const auto refused = open_data_folder_lock(file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the data folder " + file + " is not a folder");
  const auto below_file = open_data_folder_lock(file + "/inner");
  ASSERT_FALSE(below_file);
  EXPECT_TRUE(below_file.error().message.starts_with("the data folder " + file + "/inner cannot be created: "))
      << below_file.error().message;
}

TEST_F(DataFolderClaimTest, ALaterClaimOfTheSameFolderRaisesTheFirstAndGetsNothing) {
  // A folder too deep for a socket address is reached all the same.
  const auto folder = (root_ / std::string(120, 'd')).string();
  PollEventLoop loop;  // run on this thread, so the claim is made on the loop's thread
  int raised = 0;
  auto first = DataFolderClaim::claim(loop, folder, [&] { ++raised; });
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_NE(*first, nullptr);
  // The later claim waits for the first run's answer, which this loop gives: it claims from a thread of its own.
  std::optional<Expected<std::unique_ptr<DataFolderClaim>>> second;
  std::thread later([&] {
    PollEventLoop other;
    second = DataFolderClaim::claim(other, folder, {});
    loop.exit(0);
  });
  EXPECT_EQ(loop.run(), 0);
  later.join();
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(*second) << (*second).error().message;
  EXPECT_EQ(**second, nullptr);
  EXPECT_EQ(raised, 1);
  // Once the first lets go, the folder can be claimed again.
  first->reset();
  PollEventLoop again;
  auto third = DataFolderClaim::claim(again, folder, {});
  ASSERT_TRUE(third) << third.error().message;
  EXPECT_NE(*third, nullptr);
}

}  // namespace
}  // namespace nolva::chromium
