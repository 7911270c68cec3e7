// Page policies of the headed Linux build that need real input: new windows asked for with a real click by a
// dashboard served over HTTPS from a local server, and files dropped on the window by another program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "config/build_options.hpp"
#include "tests/browser/harness/browser_harness.hpp"
#include "tests/browser/shell/helper_process.hpp"

namespace nolva::browser_test {
namespace {

const std::string kShellTestDir = NOLVA_SHELL_TEST_DIR;

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// The first visible window with this exact title; a loaded page's title can reach the window manager a moment
// after the load, so this waits for it.
std::string visible_window(const std::string& title) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto found = output_of("xdotool search --onlyvisible --name '^" + title + "$' | head -n 1");
    if (!found.empty()) return found.substr(0, found.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// Visible top-level windows with a title, the dashboard's among them.
std::size_t visible_windows() {
  const auto found = output_of("xdotool search --onlyvisible --name '.' 2>/dev/null");
  return static_cast<std::size_t>(std::count(found.begin(), found.end(), '\n'));
}

// The browser's targets as its DevTools port lists them (the harness starts it with --remote-debugging-port=0);
// null when they cannot be read.
Json browser_targets(const BrowserHarness& harness) {
  std::ifstream active_port(harness.user_data_dir() / "DevToolsActivePort");
  std::string debugging_port;
  if (!std::getline(active_port, debugging_port)) return Json();
  return Json::parse(output_of("/usr/bin/python3 -c 'import sys, urllib.request; "
                               "print(urllib.request.urlopen(sys.argv[1]).read().decode())' "
                               "http://127.0.0.1:" +
                               debugging_port + "/json/list"),
                     nullptr, false);
}

bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// A real left click in the middle of the page's window, which carries a user activation as a person's would.
void click_page(const std::string& title) {
  const std::string window = visible_window(title);
  ASSERT_FALSE(window.empty()) << "no window titled " << title;
  const std::string command =
      "xdotool windowfocus --sync " + window + " mousemove --window " + window + " 620 430 click 1";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Each way fills the viewport with the element that asks for a new window; the click lands on it.
struct PopupWay {
  const char* name;
  const char* path;
  const char* markup;
};
const PopupWay kPopupWays[] = {
    {"window.open", "/popup-open",
     R"html(<button style="position:fixed;inset:0" onclick="window.opened = window.open('/popup-open')">
       open</button>)html"},
    {"window.open as a named popup", "/popup-named",
     R"html(<button style="position:fixed;inset:0"
       onclick="window.opened = window.open('/popup-named', 'other', 'popup,width=300')">open</button>)html"},
    {"link with target _blank", "/popup-link",
     R"html(<a href="/popup-link" target="_blank" style="position:fixed;inset:0;display:block">link</a>)html"},
    {"form with target _blank", "/popup-form",
     R"html(<form action="/popup-form" target="_blank"><button style="position:fixed;inset:0">send</button></form>)html"},
};

TEST(HeadedPagePolicy, NoNewWindowOpensForADashboardFromTheNetwork) {
  if (!have_display()) FAIL() << "no display; run under xvfb-run -a";
  const std::string host(config::kBuildOptions.dashboard_host);
  HelperProcess server({"/usr/bin/python3", std::string(NOLVA_TEST_SUPPORT_DIR) + "/https_dashboard_server.py", host});
  const auto ready = server.wait_for_line("ready ", std::chrono::seconds(30));
  ASSERT_TRUE(ready) << "the local HTTPS server did not start";
  char port[16] = {}, spki[128] = {};
  ASSERT_EQ(std::sscanf(ready->c_str(), "ready %15s %127s", port, spki), 2);

  BrowserHarness harness;
  HarnessOptions options;
  options.headless = false;
  options.dashboard_from_network = true;
  options.browser_arguments = {"--host-resolver-rules=MAP " + host + ":443 127.0.0.1:" + port,
                               std::string("--ignore-certificate-errors-spki-list=") + spki,
                               "--remote-debugging-port=0"};
  const auto started = harness.start(std::move(options));
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(server.wait_for_line("GET /dashboard/agents", std::chrono::seconds(1))) << "not from the server";
  // A document from the network arrives after the shell has read it whole and added its policy: wait for it.
  bool loaded = false;
  for (int attempt = 0; attempt < 100 && !loaded; ++attempt) {
    const auto state = harness.evaluate("document.readyState === 'complete' && document.body !== null");
    loaded = state && *state == Json(true);
    if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(loaded) << "the dashboard did not finish loading";

  for (const auto& way : kPopupWays) {
    SCOPED_TRACE(way.name);
    const auto installed = harness.evaluate(std::string(R"(new Promise((resolve) => {
      window.clicks = 0;
      window.opened = 'not called';
      document.body.innerHTML = )") + Json(way.markup).dump() +
                                            R"(;
      document.body.firstElementChild.addEventListener('click', () => ++window.clicks, true);
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)));
    }))");
    ASSERT_TRUE(installed) << installed.error().message;
    ASSERT_NO_FATAL_FAILURE(click_page("d"));
    // window.open gives no window or one that closes without loading; nothing else may have opened meanwhile.
    const auto after = harness.evaluate(R"(new Promise((resolve) => setTimeout(() => resolve([window.clicks,
        typeof window.opened === 'string' ? window.opened : window.opened === null ? 'null' :
            window.opened.closed ? 'closed' : 'open', location.href]), 1000)))");
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_EQ((*after)[0], 1) << "the click did not reach the page";
    if (std::string(way.name).starts_with("window.open")) {
      EXPECT_TRUE((*after)[1] == "null" || (*after)[1] == "closed") << (*after)[1];
    } else {
      EXPECT_EQ((*after)[1], "not called");
    }
    EXPECT_EQ((*after)[2], harness.start_url());
    EXPECT_EQ(visible_windows(), 1u) << "a window for the new page appeared";
    for (const auto& line : server.lines()) EXPECT_EQ(line.find(way.path), std::string::npos) << line;
  }

  // Only the dashboard's own page target is left.
  const Json targets = browser_targets(harness);
  ASSERT_TRUE(targets.is_array()) << "the browser's DevTools port did not list its targets";
  std::vector<std::string> pages;
  for (const auto& target : targets) {
    if (target.value("type", "") == "page") pages.push_back(target.value("url", ""));
  }
  EXPECT_EQ(pages, std::vector<std::string>{harness.start_url()});
  harness.stop();
}

// A text field on the left for the outside drop; on the right the page's own draggable element and drop zone.
const char* const kDropPage = R"(<!doctype html><html><head><title>drops</title><style>
  body { margin: 0; }
  #field { position: fixed; left: 0; top: 0; width: 600px; height: 100%; }
  #own { position: fixed; left: 700px; top: 60px; width: 300px; height: 200px; background: #6c8cff; }
  #zone { position: fixed; left: 700px; top: 460px; width: 500px; height: 350px; background: #333; }
</style></head><body><textarea id="field"></textarea><div id="own" draggable="true">own</div><div id="zone"></div>
<script>
  window.seen = [];
  for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
    const note = (event) => {
      const files = event.dataTransfer ? Array.from(event.dataTransfer.files, (file) => file.name) : [];
      const types = event.dataTransfer ? Array.from(event.dataTransfer.types) : [];
      seen.push({type, target: event.target.id || event.target.nodeName, types, files});
      if (type !== 'dragleave') event.preventDefault();  // a page that takes every drop
    };
    window.addEventListener(type, note, true);
  }
</script></body></html>)";

// Mouse steps of one drag: press at from, move in small steps to to, release.
std::string drag_command(int from_x, int from_y, int to_x, int to_y, const std::string& window = "") {
  const std::string move = window.empty() ? "mousemove " : "mousemove --window " + window + " ";
  std::string command =
      "xdotool " + move + std::to_string(from_x) + " " + std::to_string(from_y) + " sleep 0.2 mousedown 1";
  for (int step = 1; step <= 20; ++step) {
    command += " sleep 0.05 " + move + std::to_string(from_x + (to_x - from_x) * step / 20) + " " +
               std::to_string(from_y + (to_y - from_y) * step / 20);
  }
  return command + " sleep 0.3 mouseup 1";
}

TEST(HeadedPagePolicy, AFileDroppedFromAnotherProgramNeverReachesThePage) {
  if (!have_display()) FAIL() << "no display; run under xvfb-run -a";
  const auto file = std::filesystem::temp_directory_path() / "nolva-dropped-report.txt";
  std::ofstream(file) << "not for the page\n";

  BrowserHarness harness;
  HarnessOptions options;
  options.site = serve_page(kDropPage);
  options.headless = false;
  const auto started = harness.start(std::move(options));
  ASSERT_TRUE(started) << started.error().message;
  const std::string window_id = visible_window("drops");
  ASSERT_FALSE(window_id.empty());
  ASSERT_EQ(std::system(("xdotool windowmove " + window_id + " 300 100").c_str()), 0);

  // A real X drag of the file from another program's window onto the text field.
  HelperProcess source({"/usr/bin/python3", kShellTestDir + "/file_drag_source.py", file.string()});
  ASSERT_TRUE(source.wait_for_line("ready", std::chrono::seconds(30))) << "the drag source did not start";
  ASSERT_EQ(std::system(drag_command(80, 80, 600, 500).c_str()), 0);
  EXPECT_TRUE(source.wait_for_line("ended", std::chrono::seconds(10))) << "the drag did not end";
  EXPECT_TRUE(source.wait_for_line("over", std::chrono::milliseconds(1))) << "the drag never reached the window";

  const auto outside = harness.evaluate(R"(new Promise((resolve) => setTimeout(
      () => resolve([window.seen, document.getElementById('field').value, location.href]), 500)))");
  ASSERT_TRUE(outside) << outside.error().message;
  EXPECT_EQ((*outside)[0], Json::array()) << "the page saw drag events from outside";
  EXPECT_EQ((*outside)[1], "");
  EXPECT_EQ((*outside)[2], harness.start_url());

  // The page is still usable, and its own drags still reach it.
  ASSERT_EQ(std::system(drag_command(850, 200, 950, 650, window_id).c_str()), 0);
  const auto inside = harness.evaluate(R"(new Promise((resolve) => setTimeout(
      () => resolve(window.seen.filter((e) => e.type === 'drop').map((e) => e.target)), 500)))");
  ASSERT_TRUE(inside) << inside.error().message;
  EXPECT_EQ(*inside, Json::array({"zone"}));
  harness.stop();
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace nolva::browser_test

namespace nolva::browser_test {
namespace {

// Every listener of the page records each keydown it hears (modifier keys aside) and whether it arrived
// cancelled; the body stops the propagation of every other key, so the cancel must also come where propagation
// ends early.
const char* const kKeyPage = R"(<!doctype html><html><head><title>keys</title></head><body>
<input id="field" autofocus style="position:fixed;inset:0">
<script>
  window.heard = [];
  let count = 0;
  const modifier = (event) => ['Control', 'Shift', 'Alt', 'Meta'].includes(event.key);
  const note = (where) => (event) => {
    if (!modifier(event)) heard.push(where + ' ' + event.key + ' ' + event.defaultPrevented);
  };
  document.addEventListener('keydown', note('capture'), true);
  document.getElementById('field').addEventListener('keydown', note('target'));
  document.body.addEventListener('keydown', (event) => {
    if (!modifier(event) && ++count % 2 === 0) event.stopPropagation();
  });
  window.addEventListener('keydown', note('bubble'));
</script></body></html>)";

TEST(HeadedPagePolicy, BrowserKeysReachThePageUncancelledAndStillDoNothing) {
  if (!have_display()) GTEST_SKIP() << "no display; run under xvfb-run -a";
  BrowserHarness harness;
  HarnessOptions options;
  options.headless = false;
  options.site = serve_page(kKeyPage);
  options.browser_arguments = {"--remote-debugging-port=0"};
  const auto started = harness.start(std::move(options));
  ASSERT_TRUE(started) << started.error().message;
  const std::string window = visible_window("keys");
  ASSERT_FALSE(window.empty()) << "no window titled keys";
  // Autofocus takes effect at a later rendering step than the load.
  const auto before = harness.evaluate(R"(new Promise((resolve) => {
    const deadline = Date.now() + 10000;
    const look = () => document.activeElement.id === 'field' || Date.now() > deadline
        ? resolve([devicePixelRatio, innerWidth, document.activeElement.id]) : setTimeout(look, 20);
    look();
  }))");
  ASSERT_TRUE(before) << before.error().message;
  ASSERT_EQ((*before)[2], "field");

  const std::vector<std::string> keys = {"ctrl+u",       "ctrl+plus",    "ctrl+minus",   "ctrl+0",    "F12",
                                         "ctrl+shift+i", "ctrl+shift+j", "ctrl+shift+c", "ctrl+plus", "ctrl+u"};
  std::string command = "xdotool windowfocus --sync " + window + " key --delay 150";
  for (const auto& key : keys) command += " " + key;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto heard = harness.evaluate(R"(new Promise((resolve) => {
    const poll = () => heard.filter((h) => h.startsWith('target')).length >= 10 ? resolve(heard)
                                                                                  : setTimeout(poll, 50);
    poll() }))");
  ASSERT_TRUE(heard) << heard.error().message;
  // Ten keys at capture and target; the five whose propagation the body let through also at the window.
  std::size_t capture = 0, target = 0, bubble = 0;
  for (const auto& line : *heard) {
    const std::string text = line.get<std::string>();
    EXPECT_TRUE(text.ends_with(" false")) << text << " arrived cancelled";
    capture += text.starts_with("capture ");
    target += text.starts_with("target ");
    bubble += text.starts_with("bubble ");
  }
  EXPECT_EQ(capture, 10u);
  EXPECT_EQ(target, 10u);
  EXPECT_EQ(bubble, 5u);

  // The browser did none of it: no zoom, no developer tools, no source view, whichever way propagation ended.
  const auto after = harness.evaluate("new Promise(r => setTimeout(() => r([devicePixelRatio, innerWidth]), 1000))");
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ((*after)[0], (*before)[0]);
  EXPECT_EQ((*after)[1], (*before)[1]);
  EXPECT_EQ(visible_windows(), 1u) << "another window appeared";
  const Json targets = browser_targets(harness);
  ASSERT_TRUE(targets.is_array()) << "the browser's DevTools port did not list its targets";
  for (const auto& target : targets) {
    EXPECT_FALSE(target.value("url", "").starts_with("view-source:")) << target.dump();
    EXPECT_FALSE(target.value("url", "").starts_with("devtools:")) << target.dump();
  }
  harness.stop();
}

}  // namespace
}  // namespace nolva::browser_test
