// The page bridge end to end: the shipped page scripts in a page on the dashboard address, requests read, key
// tested, checked and answered by the real host code.

#include <atomic>
#include <mutex>

#include "host/bridge_installation.hpp"
#include "host/bridge_key.hpp"
#include "tests/browser/bridge/bridge_fixture.hpp"

namespace nolva::browser_test {
namespace {

const char* const kPage = "<!doctype html><title>Zarurer Erezade</title><body>dashboard</body>";

// A page-side fetch of the request scheme: { status, body, Host-Response }. The CORS headers are not readable
// from the page; the record of the exchanges shows them.
std::string raw_fetch(const std::string& method, const std::string& headers, const std::string& body = "'{}'") {
  // The headers and body arguments are pasted in as JavaScript source, so a text body carries its
  // own quotes, as the default '{}' does. A GET gets no body because fetch throws a TypeError for
  // one. The path x is what the host later reads as the command name.
  return "fetch('http://ipc.localhost/x', { method: '" + method + "', headers: " + headers +
         (method == "POST" ? ", body: " + body : "") +
         " }).then(async (r) => ({ status: r.status, body: await r.text(), response: r.headers.get('Host-Response') "
         "}))";
}

// Turns both outcomes into a fulfilled promise, so eval returns the rejection value as an ordinary
// result. An unexpected success shows up as the text 'resolved'.
std::string rejection_of(const std::string& call) { return call + ".then(() => 'resolved', (e) => e)"; }

TEST_F(BridgeBrowserTest, PageObjects) {
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kPage)));
  EXPECT_EQ(eval("window.isHost"), Json(true));
  EXPECT_EQ(eval("window.__HOST_INTERNALS__.metadata.currentWindow.label"), Json("main"));
  EXPECT_EQ(eval("window.__HOST_INTERNALS__.metadata.currentWebview.label"), Json("main"));
  EXPECT_EQ(eval("window.__HOST_INTERNALS__.__HOST_PATTERN__"), Json({{"pattern", "brownfield"}}));
  EXPECT_EQ(eval("Object.isFrozen(window.__HOST_INTERNALS__.__HOST_PATTERN__)"), Json(true));
  EXPECT_EQ(eval("window.__HOST_INTERNALS__.plugins.path"), Json({{"sep", "\\"}, {"delimiter", ";"}}));
  // The space becomes %20 and the slash %2F, so the whole path stays a single segment of the
  // address.
  EXPECT_EQ(eval("window.__HOST_INTERNALS__.convertFileSrc('a b/c', 'ipc')"), Json("http://ipc.localhost/a%20b%2Fc"));
  EXPECT_EQ(eval("window.__HOST_INTERNALS__.convertFileSrc('x')"), Json("http://asset.localhost/x"));
  // The && yields the typeof text only when the object is frozen, and false otherwise, so one
  // comparison covers both conditions.
  EXPECT_EQ(eval("Object.isFrozen(window.ipc) && typeof window.ipc.postMessage"), Json("function"));
  // Read-only and hidden from enumeration.
  EXPECT_EQ(eval(R"((() => {
    const names = ['plugins', 'postMessage', 'metadata', '__HOST_PATTERN__', 'ipc', 'convertFileSrc',
      'transformCallback', 'unregisterCallback', 'runCallback', 'callbacks', 'invoke']
    const internals = window.__HOST_INTERNALS__
    const bad = names.filter((n) => { const d = Object.getOwnPropertyDescriptor(internals, n)
      return !d || d.writable || d.enumerable || d.configurable })
    for (const n of ['isHost', '__HOST_INTERNALS__', '__HOST_EVENT_PLUGIN_INTERNALS__',
      '__internal_unstable_listeners_function_id__', 'ipc']) {
      const d = Object.getOwnPropertyDescriptor(window, n)
      if (!d || d.writable || d.enumerable || d.configurable) bad.push(n)
    }
    return bad })())"),
            Json::array());
  // invoke cannot be replaced: ignored in sloppy code, a TypeError in strict code.
  EXPECT_EQ(eval(R"((() => { const before = window.__HOST_INTERNALS__.invoke
    window.__HOST_INTERNALS__.invoke = () => 'replaced'
    let threw = false
    try { (function () { 'use strict'; window.__HOST_INTERNALS__.invoke = () => 'x' })() } catch (e) {
      threw = e instanceof TypeError }
    return window.__HOST_INTERNALS__.invoke === before && threw })())"),
            Json(true));
  // The key is in no page object.
  EXPECT_EQ(eval("JSON.stringify(Object.getOwnPropertyNames(window.__HOST_INTERNALS__)).includes('KEY')"), Json(false));
}

TEST_F(BridgeBrowserTest, DragCommandIsRefusedByTheCheck) {
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kPage)));
  // eval waits for the promise to settle, so the exchange and its check are already in the record
  // when the lines below read it.
  EXPECT_EQ(eval(rejection_of("window.__HOST_INTERNALS__.invoke('plugin:window|start_dragging')")),
            Json("Command plugin:window|start_dragging not allowed by ACL"));
  // Exactly one entry also shows that the command was not sent a second time as a web message.
  EXPECT_EQ(record_.checks(), std::vector<std::string>{"plugin:window|start_dragging"});
  // The page's preflight was answered with the documented headers.
  bool saw_preflight = false;
  for (const auto& exchange : record_.exchanges()) {
    if (exchange.method != "OPTIONS") continue;
    saw_preflight = true;
    // The assertion has to stop the test here, since the lines below dereference the optional
    // answer.
    ASSERT_TRUE(exchange.answer);
    EXPECT_EQ(exchange.answer->status, 200);
    EXPECT_EQ(shell::find_header(exchange.answer->headers, "Access-Control-Allow-Headers"), "*");
    EXPECT_EQ(shell::find_header(exchange.answer->headers, "Access-Control-Allow-Origin"), "*");
    EXPECT_TRUE(exchange.answer->body.empty());
  }
  // Without this flag the loop would pass with no OPTIONS exchange in the record at all.
  EXPECT_TRUE(saw_preflight);
}

TEST_F(BridgeBrowserTest, ApplicationCommandRefusedOnTheDashboardAndNotFoundOnALocalPage) {
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kPage), [](shell::WebViewSpec& view_spec) {
    view_spec.schemes.push_back(
        {"local",
         [](const shell::WebViewRef&, shell::WebRequest, shell::Responder respond) {
           const std::string html = "<!doctype html><title>local</title>";
           respond({200, {{"Content-Type", "text/html"}}, shell::Bytes(html.begin(), html.end())});
         },
         {}});
  }));
  const std::string version = rejection_of("window.__HOST_INTERNALS__.invoke('version')");
  EXPECT_EQ(eval(version), Json("Command version not allowed by ACL"));
  const auto loaded = harness_.load_after(
      [&] { harness_.webview()->evaluate_script("location.href = 'http://local.localhost/index.html'"); });
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(eval(version), Json("Command version not found"));
}

TEST_F(BridgeBrowserTest, RawRequestsGetTheirRefusals) {
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kPage)));
  // Just the name and value, without braces, so it can be spliced into the header objects below.
  // With the right key in place, a refusal has to come from the field under test.
  const std::string key = "'Host-Invoke-Key': '" + key_text() + "'";
  // The null stands for an absent Host-Response header, which is what headers.get returns. These
  // early refusals differ in that from the answer to a checked command.
  const auto answer = [](int status, const char* body) {
    return Json({{"status", status}, {"body", body}, {"response", nullptr}});
  };
  EXPECT_EQ(eval(raw_fetch("POST", "{ 'Content-Type': 'application/json', 'Host-Callback': '1', 'Host-Error': '2' }")),
            answer(500, "missing Host-Invoke-Key header"));
  EXPECT_EQ(eval(raw_fetch("POST", "{ 'Content-Type': 'application/json', 'Host-Callback': 'abc', 'Host-Error': '2', " +
                                       key + " }")),
            answer(500, "Host callback header value must be a numeric string"));
  // 4294967296 is 2^32, one more than the largest unsigned 32-bit value, 4294967295. It is all
  // digits, yet it gets the same refusal as 'abc'.
  EXPECT_EQ(eval(raw_fetch("POST",
                           "{ 'Content-Type': 'application/json', 'Host-Callback': '4294967296', "
                           "'Host-Error': '2', " +
                               key + " }")),
            answer(500, "Host callback header value must be a numeric string"));
  EXPECT_EQ(
      eval(raw_fetch("POST", "{ 'Content-Type': 'text/plain', 'Host-Callback': '1', 'Host-Error': '2', " + key + " }")),
      answer(500, "content type text/plain is not implemented"));
  // This request has no key either, but the answer is about the method, so the method is judged
  // before the key.
  EXPECT_EQ(eval(raw_fetch("GET", "{}")), answer(405, "only POST and OPTIONS are allowed"));
  // An empty JSON body is the empty object: the request goes on to the check.
  const auto empty = eval(raw_fetch("POST",
                                    "{ 'Content-Type': 'application/json', 'Host-Callback': '1', "
                                    "'Host-Error': '2', " +
                                        key + " }",
                                    "''"));
  // The inner quotes belong to the expected text: the answer to a checked command is a JSON
  // string, while the refusals above are bare text.
  EXPECT_EQ(empty["body"], Json("\"Command x not allowed by ACL\""));
  EXPECT_EQ(empty["response"], Json("error"));
  // Six requests were made and only the last one is here, so the five refused ones never reached
  // the permission check.
  EXPECT_EQ(record_.checks(), std::vector<std::string>{"x"});

  // The page cannot send OPTIONS itself without a preflight of its own, so the host's answer to one is read
  // from the record of the exchanges: every preflight above got 200 with Access-Control-Allow-Headers "*".
  std::size_t preflights = 0;
  // Unlike the preflight checks further down, these apply to refused requests too. Without the
  // allow-origin header the page could not read their status or body, and without the expose
  // header it could not see Host-Response.
  for (const auto& exchange : record_.exchanges()) {
    ASSERT_TRUE(exchange.answer) << exchange.method;
    EXPECT_EQ(shell::find_header(exchange.answer->headers, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(shell::find_header(exchange.answer->headers, "Access-Control-Expose-Headers"), "Host-Response");
    if (exchange.method != "OPTIONS") continue;
    ++preflights;
    EXPECT_EQ(exchange.answer->status, 200);
    EXPECT_EQ(shell::find_header(exchange.answer->headers, "Access-Control-Allow-Headers"), "*");
  }
  // A lower bound, because the browser may reuse a cached preflight result for several requests.
  EXPECT_GE(preflights, 1u);
}

TEST_F(BridgeBrowserTest, WrongKeyGetsNoAnswerAndOneLineWithoutTheKey) {
  // How many wrong-key requests and messages the bridge has finished with, so that the test reads standard error
  // once every line is written rather than after a guessed while.
  std::atomic<int> screened_out = 0;
  std::atomic<int> messages_handled = 0;
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kPage), [&](shell::WebViewSpec& view_spec) {
    for (auto& scheme : view_spec.schemes) {
      if (scheme.name != host::kRequestSchemeName) continue;
      scheme.screen = [&, inner = scheme.screen](const shell::WebRequest& head) {
        const bool admitted = inner(head);
        if (!admitted) ++screened_out;
        return admitted;
      };
    }
    view_spec.on_message = [&, inner = view_spec.on_message](const shell::WebViewRef& webview,
                                                             const std::string& source, const std::string& text) {
      inner(webview, source, text);
      ++messages_handled;
    };
  }));
  std::string off_by_one = key_text();
  off_by_one.back() = off_by_one.back() == 'a' ? 'b' : 'a';
  const auto other_run = host::BridgeKey::draw().value();
  const std::string earlier = std::string(other_run.text_for_page_scripts());

  ::testing::internal::CaptureStderr();
  for (const std::string& wrong : {off_by_one, earlier}) {
    const std::string request =
        "fetch('http://ipc.localhost/plugin%3Awindow%7Cstart_dragging', { method: 'POST', body: '{}', headers: { "
        "'Content-Type': 'application/json', 'Host-Callback': '1', 'Host-Error': '2', 'Host-Invoke-Key': '" +
        wrong + "' } }).then(() => 'answered', () => 'failed')";
    EXPECT_EQ(eval("Promise.race([" + request + ", new Promise((r) => setTimeout(() => r('no answer'), 1500))])"),
              Json("no answer"));
    // The web message with a wrong key is dropped the same way.
    eval(
        "window.ipc.postMessage(JSON.stringify({ cmd: 'version', callback: 1, error: 2, payload: {}, options: {}, "
        "__HOST_INVOKE_KEY__: '" +
        wrong + "' }))");
  }
  const bool all_handled = wait_for_host([&] { return screened_out == 2 && messages_handled == 2; });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(all_handled) << "screened out " << screened_out << ", messages handled " << messages_handled;

  EXPECT_TRUE(record_.checks().empty());
  std::size_t lines = 0;
  for (std::size_t at = err.find(host::kWrongKeyLine); at != std::string::npos;
       at = err.find(host::kWrongKeyLine, at + 1)) {
    ++lines;
    EXPECT_EQ(err.substr(at + host::kWrongKeyLine.size(), 1), "\n");
  }
  EXPECT_EQ(lines, 4u) << err;
  for (const std::string& secret : {key_text(), off_by_one, earlier}) {
    EXPECT_EQ(err.find(secret), std::string::npos) << "a key reached standard error";
  }
  for (const auto& exchange : record_.exchanges()) {
    if (exchange.method == "POST") {
      EXPECT_FALSE(exchange.answer);
    }
  }
}

TEST_F(BridgeBrowserTest, PayloadsTravelInTheirEncodedForms) {
  // What reached the host for each request, in arrival order: its content type and its body.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> bodies;
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kPage), [&](shell::WebViewSpec& view_spec) {
    for (auto& scheme : view_spec.schemes) {
      if (scheme.name != host::kRequestSchemeName) continue;
      scheme.handler = [&, inner = scheme.handler](const shell::WebViewRef& webview, shell::WebRequest request,
                                                   shell::Responder respond) {
        if (request.method == "POST") {
          std::lock_guard lock(mutex);
          bodies.emplace_back(std::string(shell::find_header(request.headers, "Content-Type").value_or("")),
                              std::string(request.body.begin(), request.body.end()));
        }
        inner(webview, std::move(request), std::move(respond));
      };
    }
  }));
  const struct {
    const char* payload;  // page script
    const char* content_type;
    std::string body;
  } cases[] = {
      {"{ m: new Map([['a', 1], ['b', [2, 'c']]]) }", "application/json", R"({"m":{"a":1,"b":[2,"c"]}})"},
      {"{ u: new Uint8Array([1, 2, 255]) }", "application/json", R"({"u":[1,2,255]})"},
      {"{ b: new Uint8Array([7, 8]).buffer }", "application/json", R"({"b":[7,8]})"},
      {"{ k: { __HOST_TO_IPC_KEY__: () => 'as-key' } }", "application/json", R"({"k":"as-key"})"},
      // The raw-bytes form: the bytes themselves are the body.
      {"new Uint8Array([0, 1, 254])", "application/octet-stream", std::string("\x00\x01\xfe", 3)},
      {"new Uint8Array([65, 66]).buffer", "application/octet-stream", "AB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(eval(rejection_of(std::string("window.__HOST_INTERNALS__.invoke('x', ") + c.payload + ")")),
              Json("Command x not allowed by ACL"));
    std::lock_guard lock(mutex);
    ASSERT_FALSE(bodies.empty());
    EXPECT_EQ(bodies.back().first, c.content_type);
    EXPECT_EQ(bodies.back().second, c.body);
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(bodies.size(), std::size(cases));
}

TEST_F(BridgeBrowserTest, BlockedSchemeFallsBackToTheWebMessageUntilReload) {
  // The first load forbids connections to other origins, as a content security policy of the page could.
  auto loads = std::make_shared<std::atomic<int>>(0);
  // An atomic cannot be copied, so the lambda holds it by shared pointer, and copies of the site
  // share one count.
  DashboardSite site = [loads](const shell::WebRequest& request) {
    shell::WebResponse page = serve_page(kPage)(request);
    // The favicon test comes first so that an icon request does not advance the count. fetch_add
    // returns the old value: 0 for the first document, which gets the policy, and 1 for the
    // reload, which does not.
    if (request.url.find("favicon") == std::string::npos && loads->fetch_add(1) == 0) {
      page.headers.push_back({"Content-Security-Policy", "connect-src 'self'"});
    }
    return page;
  };
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(site));
  const std::string drag = rejection_of("window.__HOST_INTERNALS__.invoke('plugin:window|start_dragging')");
  const std::string refusal = "Command plugin:window|start_dragging not allowed by ACL";
  EXPECT_EQ(eval(drag), Json(refusal));
  EXPECT_EQ(eval(drag), Json(refusal));
  // The policy stops the fetch inside the browser, so the scheme handler sees no POST.
  EXPECT_TRUE(record_.posted_commands().empty());
  const auto messages = record_.messages();
  // One message for each of the two calls; both took the fallback route.
  ASSERT_EQ(messages.size(), 2u);
  for (const auto& text : messages) {
    const auto message = Json::parse(text);
    EXPECT_EQ(message["cmd"], "plugin:window|start_dragging");
    EXPECT_EQ(message["options"]["customProtocolIpcBlocked"], true);
    EXPECT_EQ(message["__HOST_INVOKE_KEY__"], key_text());
  }

  // The reload brings a fresh document without the policy, and the page-side memory of the blocked
  // scheme goes with the old one.
  const auto reloaded = harness_.load_after([&] { harness_.webview()->evaluate_script("location.reload()"); });
  ASSERT_TRUE(reloaded) << reloaded.error().message;
  EXPECT_EQ(eval(drag), Json(refusal));
  EXPECT_EQ(record_.posted_commands(), std::vector<std::string>{"plugin:window|start_dragging"});
  // Still the two from before the reload, so the third call went over the scheme alone.
  EXPECT_EQ(record_.messages().size(), 2u);
}

TEST_F(BridgeBrowserTest, RequestsMadeBeforeTheDispatcherExistsWaitAndLeaveInOrder) {
  // The dispatcher appears only some time after the page's own scripts have run.
  const std::string define_ipc = "Object.defineProperty(window.__HOST_INTERNALS__, 'ipc', { value: dispatch })";
  const char* const page = R"(<!doctype html><script>
    window.early = typeof window.__HOST_INTERNALS__.ipc
    window.settled = []
    for (const name of ['first', 'second', 'third']) {
      window.__HOST_INTERNALS__.invoke(name).catch((e) => window.settled.push(e))
    }
  </script>)";
  bool delayed = false;
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(page), [&](shell::WebViewSpec& view_spec) {
    // Finds the statement by its exact text in the shipped scripts and wraps it in a 400 ms timer.
    // If that text changes, nothing is replaced and the assertion on delayed stops the test,
    // instead of letting it pass with an undelayed dispatcher.
    for (auto& script : view_spec.init_scripts) {
      const auto at = script.find(define_ipc);
      if (at == std::string::npos) continue;
      script.replace(at, define_ipc.size(), "setTimeout(() => " + define_ipc + ", 400)");
      delayed = true;
    }
  }));
  ASSERT_TRUE(delayed);
  // Recorded by the page just before its three invoke calls, so it proves they were made while no
  // dispatcher existed.
  EXPECT_EQ(eval("window.early"), Json("undefined"));
  ASSERT_NO_FATAL_FAILURE(wait_until("window.settled.length === 3"));
  // Order is checked where the requests arrive at the host.
  EXPECT_EQ(record_.posted_commands(), (std::vector<std::string>{"first", "second", "third"}));
  // The answers may come back in any order, so they are sorted before comparing; slice keeps the
  // page's own array unchanged.
  EXPECT_EQ(eval("window.settled.slice().sort()"),
            Json({"Command first not allowed by ACL", "Command second not allowed by ACL",
                  "Command third not allowed by ACL"}));
}

}  // namespace
}  // namespace nolva::browser_test
