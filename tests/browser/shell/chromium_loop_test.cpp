// The Chromium shell's event loop, task pool and DevTools framing, without a browser: the test plays Chromium
// on the other end of the pipes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/chromium/devtools_connection.hpp"
#include "platform/chromium/event_loop.hpp"

namespace nolva::chromium {
namespace {

// Three threads post 200 tasks each, and the task that brings the tally to 3 * 200 = 600 ends the
// loop with code 7, which run() must hand back.
TEST(PollEventLoop, RunsPostedTasksOnItsThreadInPostingOrderAndEndsWithTheExitCode) {
  PollEventLoop loop;
  // Needs no lock: the test reads it only after run() has returned.
  std::vector<std::pair<int, int>> seen;  // (poster, sequence), appended on the loop thread only
  std::atomic<bool> off_thread = false;
  std::vector<std::thread> posters;
  for (int poster = 0; poster < 3; ++poster) {
    posters.emplace_back([&, poster] {
      for (int i = 0; i < 200; ++i) {
        loop.post([&, poster, i] {
          if (!loop.running_on_loop_thread()) off_thread = true;
          seen.emplace_back(poster, i);
          if (seen.size() == 600) loop.exit(7);
        });
      }
    });
  }
  // Joining first means all 600 tasks are posted before run() starts, so the loop must keep what
  // it is given while idle.
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(loop.run(), 7);
  EXPECT_FALSE(off_thread);
  ASSERT_EQ(seen.size(), 600u);
  int next[3] = {0, 0, 0};
  // Posters may interleave freely, so order is checked per poster: each one's numbers must count
  // 0, 1, 2 and on, whatever falls between them.
  for (const auto& [poster, i] : seen) EXPECT_EQ(i, next[poster]++) << "poster " << poster;
}

TEST(PollEventLoop, SpawnsOffTheLoopAndFiresTimersInTimeOrder) {
  PollEventLoop loop;
  std::vector<int> timers;
  std::optional<bool> spawned_ran_on_loop;  // set by the task the spawned work posted back
  // The spawned work and the timers race each other on a busy machine: the run ends when all of them are in.
  const auto finish_when_all_in = [&] {
    if (timers.size() == 2 && spawned_ran_on_loop) loop.exit(0);
  };
  loop.after(std::chrono::milliseconds(30), [&] {
    timers.push_back(2);
    finish_when_all_in();
  });
  const auto cancelled = loop.after(std::chrono::milliseconds(10), [&] { timers.push_back(99); });
  loop.after(std::chrono::milliseconds(5), [&] {
    timers.push_back(1);
    finish_when_all_in();
  });
  loop.cancel(cancelled);
  loop.spawn([&] {
    const bool on_loop = loop.running_on_loop_thread();
    loop.post([&, on_loop] {
      spawned_ran_on_loop = on_loop;
      finish_when_all_in();
    });
  });
  EXPECT_EQ(loop.run(), 0);
  // The cancelled timer was due before the last one, so had it fired it would be in the list.
  EXPECT_EQ(timers, (std::vector<int>{1, 2}));
  EXPECT_EQ(spawned_ran_on_loop, std::optional<bool>(false));
}

TEST(TaskQueue, DropsTasksPostedAfterItClosed) {
  TaskQueue queue;
  int runs = 0;
  queue.post([&] { ++runs; });
  queue.close();
  queue.post([&] { ++runs; });
  // The first task was posted before close(), so an empty result means closing also discards what
  // was still waiting, without running it.
  EXPECT_TRUE(queue.take().empty());
  EXPECT_EQ(runs, 0);
}

// Chromium's side of the pipe, played by the test.
struct FakeBrowser {
  int commands[2];   // shell writes [1], we read [0]
  int responses[2];  // we write [1], shell reads [0]
  // Non-blocking ends matter because the test plays both sides on one thread: a blocking read of a
  // drained pipe would hang it.
  FakeBrowser() {
    EXPECT_EQ(::pipe2(commands, O_CLOEXEC | O_NONBLOCK), 0);
    EXPECT_EQ(::pipe2(responses, O_CLOEXEC | O_NONBLOCK), 0);
  }
  // Skips the ends hang_up() has already closed and marked -1.
  ~FakeBrowser() {
    for (int fd : {commands[0], commands[1], responses[0], responses[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  void write(std::string_view text) {
    ASSERT_EQ(::write(responses[1], text.data(), text.size()), ssize_t(text.size()));
  }
  std::string read_all() {
    std::string out;
    char buffer[4096];
    // Stops at -1 when the pipe is drained, or at 0 when its writing end is closed.
    for (ssize_t n; (n = ::read(commands[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
  }
  // Closing the writing end gives the shell end-of-file on its responses. The -1 keeps the
  // destructor from closing a descriptor number that may have been reused.
  void hang_up() {
    ::close(std::exchange(responses[1], -1));
    ::close(std::exchange(commands[0], -1));
  }
};

TEST(DevToolsConnection, FramesCommandsAndMatchesRepliesEventsAndSessions) {
  PollEventLoop loop;
  FakeBrowser browser;
  std::vector<std::string> log;
  bool closed = false;
  DevToolsConnection connection(
      loop, browser.commands[1], browser.responses[0],
      [&](const std::string& method, const Json& params, const std::string& session, MessageExtracts&) {
        log.push_back("event " + method + " " + params.dump() + " [" + session + "]");
      },
      [&] {
        closed = true;
        loop.exit(0);
      });
  loop.post([&] {
    connection.send("Page.navigate", {{"url", "https://a.example/"}}, "S1", [&](Expected<Json> reply) {
      log.push_back(reply ? "reply 1 " + reply->dump() : "error 1 " + reply.error().message);
    });
    connection.send("Browser.close", Json::object(), {}, [&](Expected<Json> reply) {
      log.push_back(reply ? "reply 2 " + reply->dump() : "error 2 " + reply.error().message);
    });
    connection.send("Runtime.evaluate", {{"expression", "x"}}, "S1", [&](Expected<Json> reply) {
      log.push_back(reply ? "reply 3" : "error 3 " + reply.error().message);
    });
    const auto sent = browser.read_all();
    EXPECT_EQ(sent, std::string(
                        R"({"id":1,"method":"Page.navigate","params":{"url":"https://a.example/"},"sessionId":"S1"})") +
                        '\0' + R"({"id":2,"method":"Browser.close","params":{}})" + '\0' +
                        R"({"id":3,"method":"Runtime.evaluate","params":{"expression":"x"},"sessionId":"S1"})" + '\0');
    // Replies out of order, one message split over two writes, an event between, garbage ignored.
    browser.write(std::string(R"({"id":2,"error":{"code":-32000,"message":"nope"}})") + '\0' + R"({"method":"Pa)");
    loop.after(std::chrono::milliseconds(20), [&] {
      browser.write(std::string(R"(ge.loadEventFired","params":{"t":1},"sessionId":"S1"})") + '\0' + "not json" + '\0' +
                    R"({"id":1,"result":{"frameId":"F"}})" + '\0');
      loop.after(std::chrono::milliseconds(20), [&] { browser.hang_up(); });
    });
  });
  EXPECT_EQ(loop.run(), 0);
  EXPECT_TRUE(closed);
  EXPECT_EQ(log, (std::vector<std::string>{"error 2 nope", R"(event Page.loadEventFired {"t":1} [S1])",
                                           R"(reply 1 {"frameId":"F"})",
                                           "error 3 the browser has closed the DevTools pipe"}));
  EXPECT_TRUE(connection.closed());
}

}  // namespace
}  // namespace nolva::chromium
