/*
 * Checks Thread and the thread descriptions against what the system itself reports. A started body
 * notes its own name and stack size in locals of the test, and join comes before the test reads
 * them. Other tests cover failing starts and joins, and the description of threads that were made
 * without Thread.
 */
#include "platform/system/thread.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "platform/system/thread_description.hpp"
#include "tests/unit/system/thread_probe.hpp"

namespace nolva::system {
namespace {

constexpr std::size_t k8MiB = 8u << 20;

// Written by the thread's body without a lock; the join orders these writes before the test's
// reads.
struct Seen {
  std::string report_name;
  std::string os_name;
  std::size_t reservation = 0;
};

TEST(Thread, RunsTheBodyWithItsDescriptionAndStackReservation) {
  Seen seen;
  test::ThreadExitProbe exit_probe;
  auto thread = Thread::start({"generated context creation", k8MiB}, [&] {
    seen.report_name = std::string(current_thread_description());
    seen.os_name = test::os_thread_description();
    seen.reservation = test::stack_reservation();
    exit_probe.take_current();
  });
  ASSERT_TRUE(thread.has_value()) << thread.error().message;
  ASSERT_TRUE(thread->join().has_value());
  EXPECT_FALSE(thread->joinable());

  EXPECT_EQ(seen.report_name, "generated context creation");
#ifdef _WIN32
  EXPECT_EQ(seen.os_name, "generated context creation");
#else
  EXPECT_EQ(seen.os_name, "generated conte");  // the kernel keeps 15 bytes
#endif
  // The reservation is the requested size; a system may add its guard page to it, nothing more.
  EXPECT_GE(seen.reservation, k8MiB);
  // Up to 8388608 + 65536 = 8454144 bytes pass.
  EXPECT_LE(seen.reservation, k8MiB + 64 * 1024);
  // Needed first: on Linux ended() is also true for a probe that was never set.
  ASSERT_TRUE(exit_probe.taken());
  EXPECT_TRUE(exit_probe.ended());
}

TEST(Thread, JoiningTwiceIsAnError) {
  auto thread = Thread::start({"twice", 1u << 20}, [] {});
  ASSERT_TRUE(thread.has_value());
  EXPECT_TRUE(thread->join().has_value());
  const auto again = thread->join();
  ASSERT_FALSE(again.has_value());
  // Only this part of the text is checked, as the number and wording of the error depend on the
  // system.
  EXPECT_NE(again.error().message.find("os error"), std::string::npos) << again.error().message;
}

TEST(Thread, ReportsTheSystemsReasonWhenTheStackCannotBeReserved) {
  bool ran = false;
  // Half the range of size_t, about 2^63 bytes on a 64-bit system, is more than a process can
  // reserve, so the start has to fail.
  auto thread = Thread::start({"too large", std::numeric_limits<std::size_t>::max() / 2}, [&] { ran = true; });
  ASSERT_FALSE(thread.has_value());
  EXPECT_NE(thread.error().message.find("(os error "), std::string::npos) << thread.error().message;
  // A failed start must not have run the body either.
  EXPECT_FALSE(ran);
}

TEST(ThreadDescription, NamesTheFirstThreadMainAndUndescribedThreadsUnnamed) {
  // Holds only while the tests run on the process's first thread.
  EXPECT_EQ(current_thread_description(), "main");
  std::string other;
  // A plain std::thread, because Thread::start would give it a description.
  std::thread([&] { other = std::string(current_thread_description()); }).join();
  EXPECT_EQ(other, "unnamed");
}

TEST(ThreadDescription, CutsTheSystemNameBeforeACharacterThatDoesNotFit) {
  // 14 ASCII bytes and a two-byte character: the system name keeps the 14 bytes, the report the whole text.
  const std::string description = "abcdefghijklmn\xC3\xA9xyz";
  std::string report_name, os_name;
  std::thread([&] {
    (void)describe_current_thread(description);
    report_name = std::string(current_thread_description());
    os_name = test::os_thread_description();
  }).join();
  EXPECT_EQ(report_name, description);
#ifndef _WIN32
  // 14 + 2 = 16 bytes exceed the kernel's 15. A plain cut at 15 would keep \xC3 alone, which is
  // half a character and not valid UTF-8.
  EXPECT_EQ(os_name, "abcdefghijklmn");
#endif
}

}  // namespace
}  // namespace nolva::system
