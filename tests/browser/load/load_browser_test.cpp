// Load on the product's bridge and local page scheme from the dashboard page: ten thousand requests at once on each,
// every one answered exactly once with its own right text, and the host's resident memory back near where it was.
// Each test prints its memory figures ("[ memory ] ...") for the benchmark report.

#include <cstdio>

#include "tests/support/product_bridge_fixture.hpp"

namespace nolva::browser_test {
namespace {

constexpr int kRequests = 10000;

std::string dashboard_page() {
  return std::string("<!doctype html><title>Zarurer Erezade</title>") + kConsoleRecorder + "<body>dashboard</body>";
}

// `count` invokes at once, each with its own command; reports which were not rejected with their own refusal.
std::string invoke_burst(int count, const std::string& prefix) {
  return "(async () => {\n"
         "  const calls = [];\n"
         "  for (let i = 0; i < " +
         std::to_string(count) +
         "; ++i)\n"
         "    calls.push(window.__HOST_INTERNALS__.invoke('plugin:window|" +
         prefix +
         "_' + i, { i }));\n"
         "  const settled = await Promise.allSettled(calls);\n"
         "  const wrong = [];\n"
         "  settled.forEach((s, i) => {\n"
         "    const expected = 'Command plugin:window|" +
         prefix +
         "_' + i + ' not allowed by ACL';\n"
         "    if (s.status !== 'rejected' || s.reason !== expected) wrong.push(i + ': ' + s.status + ' ' +\n"
         "        String(s.status === 'rejected' ? s.reason : JSON.stringify(s.value)).slice(0, 200));\n"
         "  });\n"
         "  return { settled: settled.length, wrong: wrong.length, firstWrong: wrong.slice(0, 3),\n"
         "           pending: window.__HOST_INTERNALS__.callbacks.size };\n"
         "})()";
}

// `count` fetches of local addresses at once; reports failures, statuses and the distinct texts received.
std::string local_burst(int count, const std::string& prefix) {
  return "(async () => {\n"
         "  const calls = [];\n"
         "  for (let i = 0; i < " +
         std::to_string(count) +
         "; ++i)\n"
         "    calls.push(fetch('http://local.localhost/" +
         prefix +
         "/' + i).then(async (r) =>\n"
         "        ({ status: r.status, type: r.headers.get('content-type'), text: await r.text() })));\n"
         "  const settled = await Promise.allSettled(calls);\n"
         "  const texts = new Set();\n"
         "  const failures = [];\n"
         "  let other = 0;\n"
         "  for (const s of settled) {\n"
         "    if (s.status === 'rejected') { failures.push(String(s.reason)); continue; }\n"
         "    texts.add(s.value.text);\n"
         "    if (s.value.status !== 200 || s.value.type !== 'text/html') ++other;\n"
         "  }\n"
         "  return { settled: settled.length, failures: failures.length, firstFailure: failures[0] || null,\n"
         "           other, texts: [...texts] };\n"
         "})()";
}

class LoadBrowserTest : public ProductBridgeTest {
 protected:
  // Memory after a short warm-up of the same work, so that what only the first requests set up (pool threads,
  // the allocator's arenas, the page's code caches) is in the baseline.
  MemorySnapshot warm_baseline() {
    EXPECT_EQ(eval_long(invoke_burst(200, "warm"))["wrong"], Json(0));
    EXPECT_EQ(eval_long(local_burst(200, "warm"))["failures"], Json(0));
    return memory_snapshot();
  }
};

TEST_F(LoadBrowserTest, TenThousandConcurrentInvokesAreEachAnsweredOnceWithTheirOwnRefusal) {
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(dashboard_page())));
  const MemorySnapshot baseline = warm_baseline();
  const std::size_t requests_before = ipc_.requests, answers_before = ipc_.answers, posts_before = ipc_.posts;
  const std::size_t messages_before = messages_;

  PeakSampler sampler;
  const Json result = eval_long(invoke_burst(kRequests, "load"));
  const std::size_t peak = sampler.stop();

  EXPECT_EQ(result["settled"], Json(kRequests));
  EXPECT_EQ(result["wrong"], Json(0)) << result.dump();
  EXPECT_EQ(result["pending"], Json(0)) << "callbacks left registered";
  // Every request reached the host once, over the scheme or (had the browser refused some) as a web message, and
  // every exchange of the scheme got exactly one answer.
  EXPECT_EQ(ipc_.posts - posts_before + messages_ - messages_before, static_cast<std::size_t>(kRequests));
  EXPECT_EQ(ipc_.answers - answers_before, ipc_.requests - requests_before);
  std::printf("[ load ] %zu scheme requests (%zu POST), %zu web messages\n", ipc_.requests - requests_before,
              ipc_.posts - posts_before, messages_ - messages_before);
  // A second answer to any of them would have found no callback and warned.
  EXPECT_EQ(eval("window.__console"), Json::array());
  report_memory("10000 concurrent invokes", baseline, peak);
}

TEST_F(LoadBrowserTest, TenThousandConcurrentLocalFetchesAreEachAnsweredOnceWithThePage) {
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(dashboard_page())));
  const auto page = assets_->get("/index.html");
  ASSERT_TRUE(page);
  const std::string page_text(page->begin(), page->end());
  const MemorySnapshot baseline = warm_baseline();
  const std::size_t requests_before = local_.requests, answers_before = local_.answers;

  PeakSampler sampler;
  const Json result = eval_long(local_burst(kRequests, "load"));
  const std::size_t peak = sampler.stop();

  EXPECT_EQ(result["settled"], Json(kRequests));
  EXPECT_EQ(result["failures"], Json(0)) << result["firstFailure"];
  EXPECT_EQ(result["other"], Json(0)) << "answers other than 200 text/html";
  ASSERT_TRUE(result["texts"].is_array());
  ASSERT_EQ(result["texts"].size(), 1u) << "answers differ from each other";
  EXPECT_TRUE(result["texts"][0] == Json(page_text)) << "the answer is not the embedded page";
  EXPECT_EQ(local_.requests - requests_before, static_cast<std::size_t>(kRequests));
  EXPECT_EQ(local_.answers - answers_before, static_cast<std::size_t>(kRequests));
  EXPECT_EQ(eval("window.__console"), Json::array());
  report_memory("10000 concurrent local fetches", baseline, peak);
}

}  // namespace
}  // namespace nolva::browser_test
