/*
 * Checks how data goes from the host to a channel in the page. A body is either written straight
 * into a callback script or, from a certain size up, stored in a queue under an id that the page
 * later fetches. The tests follow that path: the queue and its ids, the parsing of channel
 * references, the choice between script and fetch, the numbering of ordered channels, and the
 * answers to a fetch. An item leaves the queue when it is taken, so a second request for the same
 * id finds nothing.
 */
#include "host/channel.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "tests/support/stand_in_webview.hpp"

namespace nolva::host {
namespace {

// Items are taken by id in any order, here 1 before 0. An id already taken and one never given
// out, such as 7, both give an empty result.
TEST(ChannelDataQueue, IdsCountFromZeroAndEachItemIsTakenOnce) {
  ChannelDataQueue queue;
  EXPECT_EQ(queue.store(JsonText{"1"}), 0u);
  EXPECT_EQ(queue.store(Bytes{2}), 1u);
  EXPECT_EQ(queue.take(1), InvokeBody(Bytes{2}));
  EXPECT_FALSE(queue.take(1));
  EXPECT_FALSE(queue.take(7));
  EXPECT_EQ(queue.take(0), InvokeBody(JsonText{"1"}));
  EXPECT_EQ(queue.size(), 0u);
}

TEST(ChannelDataQueue, ConcurrentProducersAndConsumersSeeEveryItemOnce) {
  ChannelDataQueue queue;
  constexpr std::uint32_t kPerThread = 2000;
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::vector<std::vector<std::uint32_t>> ids(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // No lock is needed around the ids: the outer vector has its full size before any thread
      // starts, and each thread appends only to its own inner list. The thread number is captured
      // by value because the loop goes on changing it.
      for (std::uint32_t i = 0; i < kPerThread; ++i) ids[t].push_back(queue.store(Bytes{static_cast<std::uint8_t>(t)}));
    });
  }
  for (auto& thread : threads) thread.join();
  threads.clear();
  std::set<std::uint32_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  // 4 threads with 2000 items each make 8000 different ids. Together with a largest id of 7999,
  // this proves that the numbering has neither repeats nor gaps.
  ASSERT_EQ(all.size(), kThreads * kPerThread);
  EXPECT_EQ(*all.rbegin(), kThreads * kPerThread - 1);

  // Every consumer races for every id; each id is answered exactly once.
  std::atomic<int> taken{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (std::uint32_t id = 0; id < kThreads * kPerThread; ++id) {
        if (queue.take(id)) ++taken;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The 4 threads make 32000 attempts in all, and just 8000 may succeed. A higher count would mean
  // an item was handed out twice.
  EXPECT_EQ(taken.load(), kThreads * static_cast<int>(kPerThread));
  EXPECT_EQ(queue.size(), 0u);
}

// The number must fit in 32 bits: 4294967295 is the largest accepted and one more is refused. A
// wrong prefix, including one in lower case, gives a different error from a bad number after the
// right prefix.
TEST(ChannelReference, Texts) {
  EXPECT_EQ(parse_channel_reference("__CHANNEL__:42").value(), 42u);
  EXPECT_EQ(parse_channel_reference("__CHANNEL__:4294967295").value(), 4294967295u);
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"42", "invalid channel string"},        {"__channel__:1", "invalid channel string"},
      {"__CHANNEL__:", "invalid channel ID"},  {"__CHANNEL__:4294967296", "invalid channel ID"},
      {"__CHANNEL__:x", "invalid channel ID"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_channel_reference(c.text).error().message, c.error) << c.text;
}

TEST(ChannelDelivery, ThresholdsDecideBetweenScriptAndFetch) {
  ChannelDataQueue queue;
  // The size includes the two quotes, so 8192 means 8190 letters between them.
  const auto json_of_size = [](std::size_t n) { return JsonText{"\"" + std::string(n - 2, 'j') + "\""}; };
  const struct {
    InvokeBody body;
    bool fetched;
  } cases[] = {
      {json_of_size(8191), false},
      {json_of_size(8192), true},
      {Bytes(1023, 1), false},
      {Bytes(1024, 1), true},
  };
  std::uint32_t next_id = 0;
  for (const auto& c : cases) {
    const auto script = channel_delivery_script(5, c.body, queue);
    const bool fetched = script.find("plugin:__HOST_CHANNEL__|fetch") != std::string::npos;
    EXPECT_EQ(fetched, c.fetched) << script.substr(0, 80);
    if (fetched) {
      // The id goes up only for bodies that were queued: the 8192-byte JSON gets 0 and the 1024
      // raw bytes get 1.
      EXPECT_EQ(queue.take(next_id++), c.body);
      EXPECT_NE(script.find("runCallback(5, response)"), std::string::npos);
      EXPECT_NE(script.find(".catch((failure) => console.error("), std::string::npos);
    } else {
      EXPECT_TRUE(script.starts_with("window.__HOST_INTERNALS__.runCallback(5, "));
    }
  }
  // Nothing may remain, which also shows that the bodies sent directly were never stored.
  EXPECT_EQ(queue.size(), 0u);
}

// Each message carries its index and the end marker takes the next one, here 3. The 2048-byte body
// is over the limit for raw bytes, so its script has to fetch the data, but its index 2 is already
// fixed when it is sent.
TEST(ChannelDelivery, OrderedChannelsWrapAndEnd) {
  auto queue = std::make_shared<ChannelDataQueue>();
  auto webview = std::make_shared<nolva::testing::StandInWebView>();
  Channel channel(webview, 3, queue, true);
  EXPECT_TRUE(channel.send(JsonText{"\"a\""}));
  EXPECT_TRUE(channel.send(Bytes{9}));
  EXPECT_TRUE(channel.send(Bytes(2048, 0)));
  EXPECT_TRUE(channel.end());
  const auto scripts = webview->scripts();
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[0], "window.__HOST_INTERNALS__.runCallback(3, { message: \"a\", index: 0 })");
  EXPECT_EQ(scripts[1], "window.__HOST_INTERNALS__.runCallback(3, { message: new Uint8Array([9]).buffer, index: 1 })");
  EXPECT_NE(scripts[2].find("runCallback(3, { message: response, index: 2 })"), std::string::npos);
  EXPECT_EQ(scripts[3], "window.__HOST_INTERNALS__.runCallback(3, { end: true, index: 3 })");
  // The large body is still waiting, because no page runs the script that would fetch it.
  EXPECT_EQ(queue->size(), 1u);
  // Dropping the test's reference must be enough to destroy the web view, so the channel may not
  // keep it alive; sending then reports false.
  webview.reset();
  EXPECT_FALSE(channel.send(JsonText{"1"}));
}

TEST(ChannelFetch, Answers) {
  ChannelDataQueue queue;
  const auto id = queue.store(JsonText{"[1]"});
  // The header name matches in either case, as the two spellings below show. An id that isn't a
  // number gets the same answer as one whose data has already been taken.
  const auto fetch = [&](shell::Headers headers) { return fetch_channel_data(headers, queue); };
  EXPECT_EQ(fetch({}).body, InvokeBody(JsonText{"\"missing channel id header\""}));
  EXPECT_EQ(fetch({{"Host-Channel-Id", "abc"}}).body, InvokeBody(JsonText{"\"data not found\""}));
  const auto first = fetch({{"host-channel-id", std::to_string(id)}});
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.body, InvokeBody(JsonText{"[1]"}));
  const auto second = fetch({{"Host-Channel-Id", std::to_string(id)}});
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.body, InvokeBody(JsonText{"\"data not found\""}));
}

}  // namespace
}  // namespace nolva::host
