#include "platform/system/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

namespace nolva::system {
namespace {

TEST(TaskPool, RunsEveryTaskSubmittedBeforeItStops) {
  std::atomic<int> ran{0};
  std::promise<void> all_ran;
  {
    TaskPool pool(3);
    for (int i = 0; i < 100; ++i) {
      pool.submit([&] {
        if (++ran == 100) all_ran.set_value();
      });
    }
    ASSERT_EQ(all_ran.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  }
  EXPECT_EQ(ran.load(), 100);
}

TEST(TaskPool, StopLetsTheRunningTaskEndAndDropsTheRestAndWhatComesLater) {
  TaskPool pool(1);
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> running_task_ended{false};
  std::atomic<int> later_tasks{0};
  pool.submit([&] {
    started.set_value();
    release.get_future().wait();
    running_task_ended = true;
  });
  pool.submit([&] { ++later_tasks; });
  ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
  });
  pool.stop();  // waits for the running task, never starts the queued one
  releaser.join();
  EXPECT_TRUE(running_task_ended.load());
  pool.submit([&] { ++later_tasks; });
  pool.stop();
  EXPECT_EQ(later_tasks.load(), 0);
}

#ifndef _WIN32
TEST(TaskPoolDeathTest, ATaskThatThrowsEndsTheProgramThroughTheFatalPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the pool starts threads
  EXPECT_DEATH(
      {
        TaskPool pool(1);
        pool.submit([] { throw std::runtime_error("lost the disk"); });
        std::this_thread::sleep_for(std::chrono::seconds(60));
      },
      "a task ended with an exception: lost the disk");
}
#endif

}  // namespace
}  // namespace nolva::system
