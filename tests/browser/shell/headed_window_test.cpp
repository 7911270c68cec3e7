// The real headed window under a virtual display: Chromium's app window with the web view at the configured
// size. Saves a screenshot beside the test program.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/browser/harness/browser_harness.hpp"

namespace nolva::browser_test {
namespace {

const char* const kPage = R"(<!doctype html><html><head><title>Agents</title><style>
  body { margin: 0; font: 28px sans-serif; color: #e8e8f0; background: #1d1f2b; }
  main { display: grid; place-items: center; height: 100vh; border: 4px solid #6c8cff; box-sizing: border-box; }
</style></head><body><main><div>Zarurer Erezade <span id="size"></span></div></main>
<script>document.getElementById('size').textContent = innerWidth + ' x ' + innerHeight;</script></body></html>)";

TEST(HeadedWindow, ShowsThePageInAWindowOfTheConfiguredSize) {
  if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0') {
    FAIL() << "no display; run under xvfb-run -a";
  }
  BrowserHarness harness;
  HarnessOptions options;
  options.site = serve_page(kPage);
  options.headless = false;
  std::mutex mutex;
  std::vector<std::string> events;
  options.customise = [&](shell::WebViewSpec& view_spec) {
    view_spec.on_event = [&](const std::string& name, const std::string& payload) {
      std::lock_guard lock(mutex);
      events.push_back(name + " " + payload);
    };
  };
  const auto started = harness.start(std::move(options));
  ASSERT_TRUE(started) << started.error().message;

  // The window is grown by Chromium's own frame once the page has loaded, so that the page gets the size.
  const auto size = harness.evaluate(R"(new Promise((resolve) => {
    const done = () => resolve([innerWidth, innerHeight, matchMedia('(prefers-color-scheme: dark)').matches]);
    const check = (left) => (innerWidth === 1240 && innerHeight === 860) || left === 0
        ? done() : setTimeout(() => check(left - 1), 100);
    check(600);
  }))",
                                     std::chrono::seconds(90));
  ASSERT_TRUE(size) << size.error().message;
  EXPECT_EQ(*size, Json::array({1240, 860, true}));
  // Shown once the resized window has painted again.
  const auto painted = harness.evaluate(R"(new Promise((resolve) => {
    document.getElementById('size').textContent = innerWidth + ' x ' + innerHeight;
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(true), 500)));
  }))");
  ASSERT_TRUE(painted) << painted.error().message;

  const auto shot = std::filesystem::current_path() / "chromium-window.png";
  // The window alone: the visible top-level window showing the page's title.
  const std::string command = "import -window \"$(xdotool search --onlyvisible --name '^Agents$' | head -n 1)\" '" +
                              shot.string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(std::filesystem::exists(shot));
  const std::string identify = "identify -format '%w x %h' '" + shot.string() + "'";
  std::string dimensions;
  if (FILE* pipe = ::popen(identify.c_str(), "r")) {
    char buffer[64] = {};
    if (std::fgets(buffer, sizeof buffer, pipe)) dimensions = buffer;
    ::pclose(pipe);
  }
  EXPECT_EQ(dimensions, "1240 x 860");

  // Moving and resizing the window reaches the host as window events.
  ASSERT_EQ(std::system("xdotool search --onlyvisible --name '^Agents$' windowmove 40 30 windowsize 1000 700"), 0);
  const auto resized = harness.evaluate(R"(new Promise((resolve) => {
    const check = (left) => innerWidth === 1000 || left === 0 ? resolve([innerWidth, innerHeight])
                                                              : setTimeout(() => check(left - 1), 100);
    check(600);
  }))",
                                        std::chrono::seconds(90));
  EXPECT_EQ(resized.value_or(Json()), Json::array({1000, 700}));
  // The shell reads the bounds by polling, so the events follow the page's new size by up to one poll.
  const auto seen = [&](const std::string& event) {
    std::lock_guard lock(mutex);
    return std::find(events.begin(), events.end(), event) != events.end();
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(seen(R"(host://move {"x":40,"y":30})") && seen(R"(host://resize {"width":1000,"height":700})")) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(seen(R"(host://move {"x":40,"y":30})"));
  EXPECT_TRUE(seen(R"(host://resize {"width":1000,"height":700})"));

  // Neither the zoom keys nor the developer-tools keys do anything.
  ASSERT_EQ(std::system("xdotool search --onlyvisible --name '^Agents$' windowfocus --sync "
                        "key ctrl+plus ctrl+minus ctrl+plus F12 ctrl+shift+i ctrl+shift+j"),
            0);
  EXPECT_EQ(
      harness.evaluate("new Promise(r => setTimeout(() => r([devicePixelRatio, innerWidth]), 1500))").value_or(Json()),
      Json::array({1, 1000}));
  EXPECT_NE(std::system("xdotool search --onlyvisible --name DevTools >/dev/null"), 0) << "developer tools opened";
  harness.stop();
}

}  // namespace
}  // namespace nolva::browser_test
