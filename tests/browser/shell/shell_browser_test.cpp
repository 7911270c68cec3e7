// The Chromium shell's services and page policies, seen from a page on the real dashboard address.

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "config/build_options.hpp"
#include "tests/browser/harness/browser_test.hpp"

namespace nolva::browser_test {
namespace {

shell::Bytes bytes_of(std::string_view text) { return shell::Bytes(text.begin(), text.end()); }
std::string text_of(const shell::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Everything a scheme handler or message handler saw, read by the test thread.
struct Recorder {
  // Guards both vectors: handlers append on the shell's side while the test thread reads.
  std::mutex mutex;
  std::vector<shell::WebRequest> requests;
  std::vector<std::pair<std::string, std::string>> messages;  // source address, text

  void add(shell::WebRequest request) {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
  }
  void add_message(std::string source, std::string text) {
    std::lock_guard lock(mutex);
    messages.emplace_back(std::move(source), std::move(text));
  }
  // Returns a copy, so the test can look through it without holding the lock while handlers go on
  // adding.
  std::vector<shell::WebRequest> requests_copy() {
    std::lock_guard lock(mutex);
    return requests;
  }
  // Meant as a wait condition: false while nothing has arrived, and true only while the newest
  // message is exactly this text.
  bool last_message_is(std::string_view text) {
    std::lock_guard lock(mutex);
    return !messages.empty() && messages.back().second == text;
  }
  std::vector<std::pair<std::string, std::string>> messages_copy() {
    std::lock_guard lock(mutex);
    return messages;
  }
};

// Processes of the group that have not ended; ended ones may linger as zombies until init reaps them.
int living_members(pid_t group) {
  // Counts by reading the state and process group from each stat file under /proc.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries that are not processes have no such file, and a process may end between the listing
    // and the read; both are skipped.
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so the last one is taken. From "42 (a) b) S 1 40" the text after it gives state S, parent 1
    // and group 40.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0, process_group = 0;
    fields >> state >> parent >> process_group;
    if (process_group == group && state != 'Z' && state != 'X') ++count;
  }
  return count;
}

// A scheme that answers HTML for documents, so a cross-site frame or another host can be loaded.
shell::SchemeRegistration html_scheme(std::string name, std::string html) {
  // The handler owns its HTML and copies it into each answer, so it can serve any number of
  // requests, with the same page for every path.
  return {std::move(name),
          [html = std::move(html)](const shell::WebViewRef&, shell::WebRequest, shell::Responder respond) {
            respond({200, {{"Content-Type", "text/html"}}, bytes_of(html)});
          }};
}

// The inline script records what it sees at the moment it runs. slice() copies the array, so a
// script that ran later could not add to the record, and the optional chaining turns a missing
// channel into "undefined" instead of an exception.
const char* const kOrderPage = R"(<!doctype html><html><head><script>
  window.atFirstInline = {order: (window.order || []).slice(), webview: typeof window.chrome?.webview?.postMessage,
                          binding: typeof window.__nolvaShellChannel};
</script></head><body>dashboard</body></html>)";

TEST_F(BrowserTest, DocumentScriptsRunBeforeThePageInEveryFrameAndAgainAfterReload) {
  Recorder recorder;
  const std::string frame_page = R"(<!doctype html><script>
    chrome.webview.postMessage(JSON.stringify({order: window.order || [], runs: window.runs}));
    chrome.webview.postMessage('end');  // messages of one frame arrive in order: the host waits for this one
  </script>)";
  ASSERT_NO_FATAL_FAILURE(start(serve_page(kOrderPage), [&](shell::WebViewSpec& view_spec) {
    view_spec.ipc_script = "window.order = ['ipc'];";
    // These push to the array the ipc script creates. Run before it, the first would throw; if the
    // ipc script ran last, it would replace the array and leave only "ipc".
    view_spec.init_scripts = {"window.order.push('first');", "window.order.push('second'); window.runs = 1;"};
    view_spec.schemes.push_back(html_scheme("frame", frame_page));
    view_spec.on_message = [&](const shell::WebViewRef&, const std::string& source, const std::string& text) {
      recorder.add_message(source, text);
    };
  }));
  // The raw binding stays the shell's own: pages only see chrome.webview.
  const Json expected = {{"order", {"ipc", "first", "second"}}, {"webview", "function"}, {"binding", "undefined"}};
  EXPECT_EQ(eval("window.atFirstInline"), expected);
  // That was the first document of the navigation that starts before the renderer has confirmed the scripts.
  EXPECT_EQ(eval("performance.getEntriesByType('navigation')[0].type"), "navigate");

  const auto reloaded = harness_.load_after([&] { harness_.webview()->evaluate_script("location.reload()"); });
  ASSERT_TRUE(reloaded) << reloaded.error().message;
  EXPECT_EQ(*reloaded, harness_.start_url());
  // The reload made a new window object, so the same result means that the scripts ran again for
  // the new document.
  EXPECT_EQ(eval("window.atFirstInline"), expected);

  // A cross-site frame runs in its own process and still gets the scripts and the message channel.
  EXPECT_EQ(eval(R"(new Promise((resolve, reject) => {
    const frame = document.createElement('iframe');
    frame.src = 'http://frame.localhost/inner.html';
    frame.onload = () => resolve('loaded');
    frame.onerror = reject;
    document.body.append(frame);
  }))"),
            "loaded");
  // The frame's load event reaches the page, not the host, so it does not prove that the messages
  // have arrived; the test waits for the last of them.
  EXPECT_TRUE(wait_for_host([&] { return recorder.last_message_is("end"); }));
  const auto messages = recorder.messages_copy();
  ASSERT_EQ(messages.size(), 2u);
  // The source is the frame's own address, not that of the dashboard page that contains it.
  EXPECT_EQ(messages[0].first, "http://frame.localhost/inner.html");
  EXPECT_EQ(messages[1].first, "http://frame.localhost/inner.html");
  // Both sides are parsed, so the order of the keys does not matter.
  EXPECT_EQ(Json::parse(messages[0].second), Json::parse(R"({"order":["ipc","first","second"],"runs":1})"));
}

TEST_F(BrowserTest, SchemeHandlerGetsTheRequestAndItsAnswerReachesThePage) {
  Recorder recorder;
  ASSERT_NO_FATAL_FAILURE(start(serve_page("<!doctype html><title>d</title>"), [&](shell::WebViewSpec& view_spec) {
    view_spec.schemes.push_back(
        {"ipc", [&](const shell::WebViewRef& webview, shell::WebRequest request, shell::Responder respond) {
           EXPECT_FALSE(webview.expired());
           const bool preflight = request.method == "OPTIONS";
           // The answer is the request body backwards, which shows that the handler really read
           // it. The method and the body are both taken before the request is moved into the
           // recorder.
           shell::Bytes body(request.body.rbegin(), request.body.rend());
           recorder.add(std::move(request));
           // The page's origin differs from ipc.localhost, and its custom header and content types
           // need a CORS preflight. Without this answer the browser would never send the POST.
           if (preflight) {
             respond({200, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "*"}}, {}});
             return;
           }
           // Answered later from another thread, as commands do.
           std::thread([respond = std::move(respond), body = std::move(body)]() mutable {
             // Host-Response has to be exposed by name, or the cross-origin page would read null
             // for it.
             respond({202,
                      {{"Access-Control-Allow-Origin", "*"},
                       {"Access-Control-Expose-Headers", "Host-Response"},
                       {"Host-Response", "ok"},
                       {"Content-Type", "application/octet-stream"}},
                      std::move(body)});
           }).detach();
         }});
  }));

  // In the page's string the doubled backslash becomes a single one, so the body carries the six
  // ASCII characters of the escape, not the letter itself. That keeps the reversed bytes valid
  // UTF-8 for TextDecoder.
  const Json json_answer = eval(R"(fetch('http://ipc.localhost/plugin%3Awindow%7Cset_title?x=1', {
      method: 'POST',
      headers: {'Content-Type': 'application/json', 'Host-Callback': '7'},
      body: '{"title":"caf\\u00e9"}',
    }).then(async (r) => ({status: r.status, response: r.headers.get('Host-Response'),
                           body: new TextDecoder().decode(await r.arrayBuffer())})))");
  EXPECT_EQ(json_answer["status"], 202);
  EXPECT_EQ(json_answer["response"], "ok");
  const std::string sent = R"({"title":"caf\u00e9"})";
  const std::string reversed(sent.rbegin(), sent.rend());
  EXPECT_EQ(json_answer["body"].get<std::string>(), reversed);

  // Covers a zero byte and bytes from 128 up that are not valid UTF-8, so a body treated as text
  // on the way would come back changed.
  const Json binary_answer = eval(R"(fetch('http://ipc.localhost/bytes', {
      method: 'POST',
      headers: {'Content-Type': 'application/octet-stream', 'Host-Callback': '8'},
      body: new Uint8Array([0, 1, 2, 127, 128, 254, 255]),
    }).then(async (r) => Array.from(new Uint8Array(await r.arrayBuffer()))))");
  EXPECT_EQ(binary_answer, Json::parse("[255,254,128,127,2,1,0]"));

  const auto requests = recorder.requests_copy();
  std::vector<shell::WebRequest> posts;
  int preflights = 0;
  for (const auto& request : requests) {
    // Preflights reach the same handler, so they are separated from the two requests the page made
    // itself.
    if (request.method == "POST") posts.push_back(request);
    if (request.method == "OPTIONS") ++preflights;
  }
  EXPECT_GE(preflights, 1);  // the browser may cache the first preflight for the second request
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].url, "ipc://localhost/plugin%3Awindow%7Cset_title?x=1");
  EXPECT_EQ(shell::find_header(posts[0].headers, "content-type"), "application/json");
  EXPECT_EQ(shell::find_header(posts[0].headers, "Host-Callback"), "7");
  EXPECT_EQ(shell::find_header(posts[0].headers, "Origin"),
            "https://" + std::string(config::kBuildOptions.dashboard_host));
  EXPECT_EQ(text_of(posts[0].body), sent);
  EXPECT_EQ(posts[1].url, "ipc://localhost/bytes");
  EXPECT_EQ(posts[1].body, (shell::Bytes{0, 1, 2, 127, 128, 254, 255}));
}

TEST_F(BrowserTest, AnUnansweredRequestStaysPendingWithoutBlockingThePage) {
  std::atomic<int> dropped = 0;
  ASSERT_NO_FATAL_FAILURE(start(serve_page("<!doctype html><title>d</title>"), [&](shell::WebViewSpec& view_spec) {
    view_spec.schemes.push_back(
        {"ipc", [&](const shell::WebViewRef&, shell::WebRequest request, shell::Responder respond) {
           if (request.url.ends_with("/never")) {
             // A plain GET without custom headers needs no preflight, so one fetch counts exactly
             // once here.
             ++dropped;
             return;  // the responder goes unanswered
           }
           respond({200, {{"Access-Control-Allow-Origin", "*"}}, bytes_of("ok")});
         }});
  }));
  // The fetch must neither succeed nor fail within 700 ms; a dropped responder turned into an
  // error would win the race as "failed".
  EXPECT_EQ(eval(R"(Promise.race([
      fetch('http://ipc.localhost/never').then(() => 'answered', () => 'failed'),
      new Promise((resolve) => setTimeout(() => resolve('pending'), 700))]))"),
            "pending");
  // Shows that the request did reach the handler, so "pending" does not just mean that it was
  // still on its way.
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(eval("fetch('http://ipc.localhost/now').then((r) => r.text())"), "ok");
  // The first fetch is still open here, and it must not keep the page from loading again.
  const auto reloaded = harness_.load_after([&] { harness_.webview()->evaluate_script("location.reload()"); });
  EXPECT_TRUE(reloaded) << reloaded.error().message;
}

TEST_F(BrowserTest, NoNewWindowOpensAndTheOpenerGetsNoWindow) {
  std::mutex mutex;
  std::map<std::string, int> paths;
  auto page = serve_page(R"(<!doctype html>
      <a id="blank" href="/from-link" target="_blank">new window</a>
      <form id="form" action="/from-form" target="_blank" method="get"></form>)");
  ASSERT_NO_FATAL_FAILURE(start([&](const shell::WebRequest& request) {
    {
      std::lock_guard lock(mutex);
      ++paths[request.url.substr(request.url.find('/', 8))];
    }
    return page(request);
  }));
  // window.open gives no window, or one that closes without ever loading (as the other shell's does).
  const auto gives_no_window = [&](const std::string& call) {
    // Polls every 20 ms until the window is null or closed. A window that stays open never
    // resolves the promise, so the call cannot pass by mistake.
    return eval("new Promise((resolve) => { const w = " + call +
                "; const poll = () => w === null || w.closed ? resolve(true) : setTimeout(poll, 20); poll() })");
  };
  EXPECT_EQ(gives_no_window("window.open('/from-open')"), true);
  EXPECT_EQ(gives_no_window("window.open('/from-open-named', 'other', 'popup')"), true);
  eval("document.getElementById('blank').click(); document.getElementById('form').submit(); true");
  // Gives the click and the form 700 ms to act, then checks that neither took the dashboard's own
  // window elsewhere instead.
  EXPECT_EQ(eval("new Promise(r => setTimeout(() => r(location.href), 700))"), harness_.start_url());
  std::lock_guard lock(mutex);
  // A GET form without fields still adds an empty query, hence the question mark after /from-form.
  for (const char* path : {"/from-open", "/from-open-named", "/from-link", "/from-form?"}) {
    EXPECT_EQ(paths.count(path), 0u) << path << " was requested";
  }
}

TEST_F(BrowserTest, NavigationToAnotherHostIsAllowed) {
  ASSERT_NO_FATAL_FAILURE(start(serve_page("<!doctype html><title>d</title>"), [&](shell::WebViewSpec& view_spec) {
    view_spec.schemes.push_back(html_scheme("elsewhere", "<!doctype html><title>elsewhere</title>"));
  }));
  const auto loaded = harness_.load_after(
      [&] { harness_.webview()->evaluate_script("location.href = 'http://elsewhere.localhost/landing'"); });
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(*loaded, "http://elsewhere.localhost/landing");
  // The address alone could also belong to an error page; the title shows that the handler's
  // document was loaded.
  EXPECT_EQ(eval("document.title"), "elsewhere");
}

TEST_F(BrowserTest, PagesPreferTheDarkColourScheme) {
  ASSERT_NO_FATAL_FAILURE(start(serve_page("<!doctype html><title>d</title>")));
  EXPECT_EQ(eval("matchMedia('(prefers-color-scheme: dark)').matches"), true);
  // Asked as well, so a page that matched every colour scheme would fail.
  EXPECT_EQ(eval("matchMedia('(prefers-color-scheme: light)').matches"), false);
  EXPECT_EQ(eval("[isSecureContext, location.href]"), Json::array({true, harness_.start_url()}));
}

TEST_F(BrowserTest, WebMessagesReachTheHostWithTheSendersAddress) {
  Recorder recorder;
  ASSERT_NO_FATAL_FAILURE(start(serve_page("<!doctype html><title>d</title>"), [&](shell::WebViewSpec& view_spec) {
    view_spec.on_message = [&](const shell::WebViewRef& webview, const std::string& source, const std::string& text) {
      EXPECT_FALSE(webview.expired());
      recorder.add_message(source, text);
    };
  }));
  // pushState changes the address without a load, so the source must be the page's current
  // address, not the one it was loaded from. The object is posted to see how a value that is not a
  // string arrives.
  eval(R"(history.pushState({}, '', '/dashboard/agents?tab=2');
          chrome.webview.postMessage('{"cmd":"x"}');
          chrome.webview.postMessage({a: 1});
          chrome.webview.postMessage('end');
          true)");
  EXPECT_TRUE(wait_for_host([&] { return recorder.last_message_is("end"); }));
  const auto messages = recorder.messages_copy();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].first, harness_.start_url() + "?tab=2");
  // A string arrives as it was posted, without a second round of JSON quoting; the object below
  // arrives as its JSON text.
  EXPECT_EQ(messages[0].second, R"({"cmd":"x"})");
  EXPECT_EQ(messages[1].second, R"({"a":1})");
}

// Chromium lets a page close itself only while it is its window's only history entry. The browser's own blank
// page may or may not have committed before the dashboard; either way the shell follows Chromium: with one entry
// the window closes and the run ends as the user's close does, with two the page stays.
TEST_F(BrowserTest, APageClosingItselfDoesWhatChromiumDoes) {
  ASSERT_NO_FATAL_FAILURE(start(serve_page("<!doctype html><title>d</title>")));
  // Read before the close, since afterwards there may be no page left to ask.
  const auto entries = eval("history.length");
  harness_.webview()->evaluate_script("window.close()");
  if (entries == Json(1)) {
    EXPECT_EQ(harness_.wait_for_exit(std::chrono::seconds(30)), std::optional<int>(0));
  } else {
    EXPECT_EQ(entries, Json(2));
    // The 500 ms give a close time to take effect; a page that still answers after them has
    // stayed.
    EXPECT_EQ(eval("new Promise(r => setTimeout(() => r(document.title), 500))"), "d");
    EXPECT_FALSE(harness_.wait_for_exit(std::chrono::milliseconds(10)).has_value());
  }
}

// A browser that ends without being asked is not a close: a new one takes its place, and nothing of the old one
// is left behind.
TEST_F(BrowserTest, ABrowserThatGoesIsReplacedAndNothingOfItIsLeftBehind) {
  std::mutex mutex;
  std::vector<std::string> events;
  ASSERT_NO_FATAL_FAILURE(start(serve_page("<!doctype html><title>d</title>"), [&](shell::WebViewSpec& view_spec) {
    view_spec.on_event = [&](const std::string& name, const std::string&) {
      std::lock_guard lock(mutex);
      events.push_back(name);
    };
  }));
  const pid_t group = harness_.browser_process_group();
  // Checked before the negated value goes to kill: 0 would signal the test's own process group,
  // and -1 would become process 1.
  ASSERT_GT(group, 0);
  // A negative id signals the whole group, so the browser's helper processes in it die together
  // with the browser.
  const auto loaded = harness_.load_after([&] { ::kill(-group, SIGKILL); }, std::chrono::seconds(120));
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(*loaded, harness_.start_url());
  EXPECT_FALSE(harness_.wait_for_exit(std::chrono::milliseconds(0)).has_value());
  const auto replacement = harness_.current_browser_pid();
  ASSERT_TRUE(replacement);
  // The browser leads its own group, so its pid and the group id are the same number and can be
  // compared.
  EXPECT_NE(*replacement, group);
  {
    // The window was not destroyed, so nothing says it was.
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::find(events.begin(), events.end(), "host://destroyed"), events.end());
  }
  // The lock is released by now. The event handler takes the same mutex, so an event raised during
  // the stop would otherwise have to wait for this thread.
  harness_.stop();
  // A killed process lingers while the kernel tears down its memory, which takes a moment on a busy machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Looks every 50 ms until both groups are empty or 10 seconds have passed; the checks after the
  // loop then report how many are left.
  while ((living_members(group) > 0 || living_members(*replacement) > 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(living_members(group), 0);
  EXPECT_EQ(living_members(*replacement), 0);
}

TEST_F(BrowserTest, ClosingTheWindowEndsTheLoopWithZero) {
  std::mutex mutex;
  std::vector<std::string> events;
  ASSERT_NO_FATAL_FAILURE(start(serve_page("<!doctype html><title>d</title>"), [&](shell::WebViewSpec& view_spec) {
    view_spec.on_event = [&](const std::string& name, const std::string&) {
      std::lock_guard lock(mutex);
      events.push_back(name);
    };
  }));
  harness_.close_window();
  // Waiting for the exit first means that both events have been recorded before they are read.
  EXPECT_EQ(harness_.wait_for_exit(std::chrono::seconds(15)), 0);
  std::lock_guard lock(mutex);
  // The whole list is compared, so an event that is missing, repeated or out of order fails.
  EXPECT_EQ(events, (std::vector<std::string>{"host://close-requested", "host://destroyed"}));
}

TEST(ChromiumShell, AMissingBrowserIsTheMissingRuntimeError) {
  chromium::ChromiumOptions options;
  options.browser_executable = "/nonexistent/chromium";
  options.headless = true;
  chromium::ChromiumShell shell(std::move(options));
  std::string error;
  const auto code = shell.run_loop([&](shell::EventLoop& loop) {
    auto window = shell.open_window({"main", "t", 100, 100});
    shell.create_webview(*window, shell::WebViewSpec{}, [&](Expected<std::shared_ptr<shell::WebView>> webview) {
      // "created" marks an unexpected success, and an error left empty would mean that the
      // callback never ran.
      error = webview ? "created" : webview.error().message;
    });
    // A code of its own, so the check below shows that the loop returned what exit was given and
    // not a value caused by the missing browser.
    loop.exit(3);
  });
  EXPECT_EQ(error, "Could not find the webview runtime, make sure it is installed");
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 3);
}

}  // namespace
}  // namespace nolva::browser_test
