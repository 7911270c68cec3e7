#pragma once

// An event loop for tests that drive the host's handlers without a shell. Its rule: spawned tasks run on a real
// pool of two threads; a posted task runs at once on the posting thread, or, for a handler that must never use
// the loop's thread nor end the loop (the local scheme's), posting or ending fails the test.

#include <gtest/gtest.h>

#include "platform/shell/window_shell.hpp"
#include "platform/system/task_pool.hpp"

namespace nolva::testing {

class SpawnOnlyLoop final : public shell::EventLoop {
 public:
  enum class Posts { run_at_once, fail_the_test };

  explicit SpawnOnlyLoop(Posts posts = Posts::run_at_once) : posts_(posts) {}

  void post(shell::Task task) override {
    if (posts_ == Posts::fail_the_test) {
      ADD_FAILURE() << "the handler posted to the loop";
      return;
    }
    task();
  }
  void spawn(shell::Task task) override { pool_.submit(std::move(task)); }
  void exit(int) override {
    if (posts_ == Posts::fail_the_test) ADD_FAILURE() << "the handler ended the loop";
  }
  // Joins the pool: called before what its tasks reach goes away.
  void stop() { pool_.stop(); }

 private:
  Posts posts_;
  system::TaskPool pool_{2};
};

}  // namespace nolva::testing
