// Hostile input from the dashboard page against the product's bridge: huge bodies and commands, control bytes in
// headers, floods of requests with wrong keys, a reload while requests are pending. The host never crashes, answers
// as the bridge rules say, stays responsive, and gives its memory back.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/page_bridge.hpp"
#include "tests/support/product_bridge_fixture.hpp"

namespace nolva::browser_test {
namespace {

std::string dashboard_page() {
  return std::string("<!doctype html><title>Zarurer Erezade</title>") + kConsoleRecorder + "<body>dashboard</body>";
}

// Page helpers: attempt(cmd, payload, options) settles with 'refused' when the promise is rejected with exactly the
// refusal of that command, else with what happened; message(...) sends a fallback message as the bridge would,
// registering its callbacks, and settles like attempt; messageWithPayloadText(...) does the same with the payload
// given as JSON text, for payloads the page's own encoder cannot write.
std::string page_helpers(const std::string& key) {
  return "const refusal = (c) => 'Command ' + c + ' not allowed by ACL';\n"
         "const describe = (c, outcome, value) =>\n"
         "    outcome === 'rejected' && value === refusal(c) ? 'refused' : outcome + ': ' + String(value).slice(0, "
         "300);\n"
         "const attempt = (c, p, o) => window.__HOST_INTERNALS__.invoke(c, p, o).then(\n"
         "    (v) => describe(c, 'resolved', v), (e) => describe(c, 'rejected', e));\n"
         "const messageWithPayloadText = (c, payloadText, options) => new Promise((resolve) => {\n"
         "  const internals = window.__HOST_INTERNALS__;\n"
         "  let error = 0;\n"
         "  const callback = internals.transformCallback((v) => { internals.unregisterCallback(error);\n"
         "      resolve(describe(c, 'resolved', v)) }, true);\n"
         "  error = internals.transformCallback((e) => { internals.unregisterCallback(callback);\n"
         "      resolve(describe(c, 'rejected', e)) }, true);\n"
         "  const record = JSON.stringify({ cmd: c, callback, error, options: options || {},\n"
         "      __HOST_INVOKE_KEY__: " +
         Json(key).dump() +
         " });\n"
         "  window.ipc.postMessage(record.slice(0, -1) + ',\"payload\":' + payloadText + '}');\n"
         "});\n"
         "const message = (c, payload, options) => messageWithPayloadText(c, JSON.stringify(payload), options);\n";
}

std::string in_page(const std::string& key, const std::string& body) {
  return "(async () => {\n" + page_helpers(key) + body + "\n})()";
}

// A fetch of the request scheme built by hand: { status, body, response } or the failure.
std::string raw_post(const std::string& headers, const std::string& body = "'{}'") {
  return "fetch('http://ipc.localhost/x', { method: 'POST', headers: " + headers + ", body: " + body +
         " }).then(async (r) => ({ status: r.status, body: await r.text(), response: r.headers.get('Host-Response') "
         "}), (e) => ({ failed: String(e) }))";
}

Json answer(int status, const std::string& body, const Json& response = nullptr) {
  return {{"status", status}, {"body", body}, {"response", response}};
}

std::size_t count_lines(const std::string& text, std::string_view line, std::size_t* other_lines) {
  std::size_t count = 0;
  *other_lines = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (std::string_view(text).substr(start, end - start) == line) {
      ++count;
    } else if (end > start) {
      ++*other_lines;
    }
    start = end + 1;
  }
  return count;
}

using AbuseBrowserTest = ProductBridgeTest;

TEST_F(AbuseBrowserTest, SixtyFourMebibyteBodiesAreAnsweredAndTheirMemoryIsGivenBack) {
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(dashboard_page())));
  // Warm-up with the same kinds of request, small.
  EXPECT_EQ(eval_long(in_page(key_text(),
                              "return [await attempt('plugin:window|w', new Uint8Array(16)),\n"
                              "  await attempt('plugin:window|w', { text: 'x' }),\n"
                              "  await message('plugin:window|w', 'x')]")),
            Json({"refused", "refused", "refused"}));
  const MemorySnapshot baseline = memory_snapshot();

  PeakSampler sampler;
  const Json outcomes = eval_long(in_page(key_text(), R"(
    const size = 64 * 1024 * 1024;
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 4093) bytes[i] = i & 255;
    const out = {};
    out.raw = await attempt('plugin:window|big_raw', bytes);
    out.json = await attempt('plugin:window|big_json', { text: 'x'.repeat(size) });
    out.message = await message('plugin:window|big_message', 'y'.repeat(size));
    return out)"));
  const std::size_t peak = sampler.stop();
  EXPECT_EQ(outcomes, Json({{"raw", "refused"}, {"json", "refused"}, {"message", "refused"}}));
  std::printf("[ abuse ] largest request body that reached the scheme handler: %zu bytes\n", ipc_.largest_body.load());
  // The page is still served and the host still answers.
  EXPECT_EQ(eval_long(in_page(key_text(), "return await attempt('plugin:window|after', {})")), Json("refused"));
  // The figures go to scripts/bench's report (nolva_request_memory_benchmark measures each request alone).
  report_memory("three 64 MiB requests", baseline, peak);
}

TEST_F(AbuseBrowserTest, MillionCharacterCommandsAreRefusedByName) {
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(dashboard_page())));
  // Over the request scheme: an address of about a million characters.
  EXPECT_EQ(eval_long(in_page(key_text(), "return await attempt('plugin:window|' + 'a'.repeat(1000000))")),
            Json("refused"));
  EXPECT_EQ(ipc_.posts.load(), 1u);
  // Percent-encoded, a million non-ASCII characters exceed the browser's address limit: the scheme fails at the
  // network level, the bridge falls back to the web message, and the answer still names the command exactly.
  EXPECT_EQ(eval_long(in_page(key_text(), "return await attempt('plugin:window|' + '\u00e9\u2028'.repeat(500000))")),
            Json("refused"));
  EXPECT_EQ(messages_.load(), 1u);
  EXPECT_EQ(eval("window.__console.length"), Json(1)) << "expected the one warning about the failed scheme";
  // A million characters in the fallback message's command and in a header name and value.
  EXPECT_EQ(eval_long(in_page(key_text(), R"(
    const long = 'z'.repeat(1000000);
    return await message('plugin:' + long + '|x', {}, { headers: { [long]: long } }))")),
            Json("refused"));
}

TEST_F(AbuseBrowserTest, ControlBytesInHeadersAreRefusedOrIgnoredAsTheRulesSay) {
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(dashboard_page())));
  const std::string key = "'Host-Invoke-Key': " + Json(key_text()).dump();
  const std::string valid = "'Content-Type': 'application/json', 'Host-Callback': '1', 'Host-Error': '2'";
  struct Case {
    std::string headers;
    Json expected;
  };
  const Case cases[] = {
      {"{ " + valid + ", 'Host-Invoke-Key': " + Json(key_text() + "\x01").dump() + " }",
       answer(500, "Host invoke key header value must be a string")},
      {"{ 'Content-Type': 'application/json', 'Host-Callback': '1\\x7f', 'Host-Error': '2', " + key + " }",
       answer(500, "Host callback header value must be a string")},
      // A tab counts as visible text in a header value, as HTTP's field values allow it.
      {"{ 'Content-Type': 'application/json', 'Host-Callback': '1\\t2', 'Host-Error': '2', " + key + " }",
       answer(500, "Host callback header value must be a numeric string")},
      {"{ 'Content-Type': 'application/json', 'Host-Callback': '1', 'Host-Error': '\\x1b[2', " + key + " }",
       answer(500, "Host error header value must be a string")},
      // A content type that is not visible text counts as raw bytes; the command is then refused.
      {"{ 'Content-Type': 'application/json\\x01', 'Host-Callback': '1', 'Host-Error': '2', " + key + " }",
       answer(200, "\"Command x not allowed by ACL\"", "error")},
      {"{ " + valid + ", 'X-Control': '\\x01\\x02\\x1b[31m\\x7f\\u00a0', " + key + " }",
       answer(200, "\"Command x not allowed by ACL\"", "error")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(eval(raw_post(c.headers)), c.expected);
  }
  // Bytes a page cannot put into a header travel in the fallback message's JSON: NUL, line breaks, the script line
  // separators and a closing script tag come back inside the refusal exactly as sent.
  EXPECT_EQ(eval_long(in_page(key_text(), R"(
    const odd = '\u0000\r\n\u2028\u2029</script><!--\\\'"';
    return [await message('plugin:window|' + odd, {}, { headers: { ['X-' + odd]: odd, 'Host-Callback': odd } }),
            await attempt('plugin:window|x', {}, { headers: { 'X-Control': '\x01\x02\x7f' } })])")),
            Json({"refused", "refused"}));
  EXPECT_EQ(eval("window.__console"), Json::array());
}

TEST_F(AbuseBrowserTest, DeeplyNestedJsonIsReadWithoutExhaustingTheStack) {
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(dashboard_page())));
  const std::string key = "'Host-Invoke-Key': " + Json(key_text()).dump();
  ::testing::internal::CaptureStderr();
  // A million levels of arrays as a request body with the key, and as a web message without it.
  const Json raw =
      eval_long(raw_post("{ 'Content-Type': 'application/json', 'Host-Callback': '1', 'Host-Error': '2', " + key + " }",
                         "'['.repeat(1000000) + ']'.repeat(1000000)"));
  eval_long(
      "window.ipc.postMessage('{\"__HOST_INVOKE_KEY__\": \"wrong\", \"payload\": ' + '['.repeat(1000000) + "
      "']'.repeat(1000000) + '}'), true");
  // As deep as the page's own encoder goes, on both transports; then a million levels in a message with the key,
  // and a request after it.
  const Json encoded = eval_long(in_page(key_text(), R"(
    let deep = [];
    for (let i = 0; i < 1000; ++i) deep = [deep];
    return [await attempt('plugin:window|deep', { deep }),
            await message('plugin:window|deep', { deep }),
            await messageWithPayloadText('plugin:window|deeper', '['.repeat(1000000) + ']'.repeat(1000000)),
            await messageWithPayloadText('plugin:window|deepest', '{"a":'.repeat(1000000) + '1' + '}'.repeat(1000000)),
            await attempt('plugin:window|after', {})])"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (messages_ < 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(raw, answer(200, "\"Command x not allowed by ACL\"", "error"));
  EXPECT_EQ(encoded, Json({"refused", "refused", "refused", "refused", "refused"}));
  std::size_t other_lines = 0;
  EXPECT_EQ(count_lines(err, host::kWrongKeyLine, &other_lines), 1u) << err.substr(0, 2000);
  EXPECT_EQ(other_lines, 0u);
}

TEST_F(AbuseBrowserTest, WrongKeyFloodIsDroppedWithOneLineEachAndTheHostStaysResponsive) {
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(dashboard_page())));
  constexpr int kFlood = 5000;  // on each transport
  ::testing::internal::CaptureStderr();
  const Json started = eval_long(R"((() => {
    window.__flood = new AbortController();
    const randomKey = (i) => Array.from(crypto.getRandomValues(new Uint8Array(i % 40)),
        (b) => String.fromCharCode(33 + (b % 94))).join('');
    for (let i = 0; i < )" + std::to_string(kFlood) +
                                 R"(; ++i) {
      const key = randomKey(i);
      fetch('http://ipc.localhost/plugin%3Awindow%7Cstart_dragging', { method: 'POST', body: '{}',
          signal: window.__flood.signal, headers: { 'Content-Type': 'application/json', 'Host-Callback': '1',
          'Host-Error': '2', 'Host-Invoke-Key': key } }).catch(() => {});
      window.ipc.postMessage(JSON.stringify({ cmd: 'version', callback: 1, error: 2, payload: {}, options: {},
          __HOST_INVOKE_KEY__: key }));
    }
    return true })())");
  EXPECT_EQ(started, Json(true));
  // Wait until the host has seen them all.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while ((ipc_.posts < static_cast<std::size_t>(kFlood) || messages_ < static_cast<std::size_t>(kFlood)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::size_t posts = ipc_.posts, messages = messages_;
  // Responsive: a valid request right after the flood is answered.
  const auto before = std::chrono::steady_clock::now();
  const Json valid =
      eval_long(in_page(key_text(), "return await attempt('plugin:window|start_dragging')"), std::chrono::seconds(30));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  eval("window.__flood.abort(), true");
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(posts, static_cast<std::size_t>(kFlood));
  EXPECT_EQ(messages, static_cast<std::size_t>(kFlood));
  EXPECT_EQ(valid, Json("refused"));
  std::printf("[ abuse ] valid request after %d wrong-key requests answered in %lld ms\n", 2 * kFlood,
              static_cast<long long>(took.count()));
  // Every dropped request: exactly one line, the same line, and nothing else on the stream.
  std::size_t other_lines = 0;
  EXPECT_EQ(count_lines(err, host::kWrongKeyLine, &other_lines), static_cast<std::size_t>(2 * kFlood));
  EXPECT_EQ(other_lines, 0u) << err.substr(0, 2000);
  // Only preflights and the one valid request were answered; no wrong-key request was.
  EXPECT_EQ(ipc_.answers.load(), ipc_.requests - ipc_.posts + 1);
}

TEST_F(AbuseBrowserTest, ReloadWithPendingRequestsOnlyWarnsAboutTheLateAnswer) {
  // The first load forbids connections to other origins, so its requests travel as web messages.
  auto loads = std::make_shared<std::atomic<int>>(0);
  auto hold = std::make_shared<std::atomic<bool>>(true);
  DashboardSite site = [loads](const shell::WebRequest& request) {
    shell::WebResponse page = serve_page(dashboard_page())(request);
    if (request.url.find("favicon") == std::string::npos && loads->fetch_add(1) == 0) {
      page.headers.push_back({"Content-Security-Policy", "connect-src 'self'"});
    }
    return page;
  };
  ProductBridgeOptions options;
  options.hold_messages = [hold] { return hold->load(); };
  options.hold_answers = [hold] { return hold->load(); };
  ASSERT_NO_FATAL_FAILURE(start_product(site, options));

  // A request whose answer the host has not given yet, on the fallback transport.
  eval("window.__HOST_INTERNALS__.invoke('plugin:window|start_dragging').catch(() => {}), true");
  ASSERT_NO_FATAL_FAILURE(wait_until("window.__console.length > 0"));  // the blocked scheme's warning
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (messages_ == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(messages_.load(), 1u);

  const auto reloaded = harness_.load_after([&] { harness_.webview()->evaluate_script("location.reload()"); });
  ASSERT_TRUE(reloaded) << reloaded.error().message;
  // The new document uses the scheme again; hold that answer too, then reload once more.
  eval("window.__HOST_INTERNALS__.invoke('plugin:window|start_dragging').catch(() => {}), true");
  const auto scheme_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (ipc_.posts == 0 && std::chrono::steady_clock::now() < scheme_deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(ipc_.posts.load(), 1u);
  const auto reloaded_again = harness_.load_after([&] { harness_.webview()->evaluate_script("location.reload()"); });
  ASSERT_TRUE(reloaded_again) << reloaded_again.error().message;

  // The late answers arrive in the newest document.
  hold->store(false);
  const auto texts = release_held_messages();
  ASSERT_EQ(texts.size(), 1u);
  const auto held = Json::parse(texts[0]);
  EXPECT_EQ(release_held_answers(), 1u);
  ASSERT_NO_FATAL_FAILURE(wait_until("window.__console.length > 0"));
  eval("new Promise((r) => setTimeout(r, 500))");  // anything more would have arrived by now
  const Json console = eval("window.__console");
  ASSERT_EQ(console.size(), 1u) << console.dump();
  // The fallback answer is evaluated in the page and finds no callback; the scheme answer belongs to a request the
  // browser cancelled with its document, so it reaches no page at all.
  const std::string warning = console[0].get<std::string>();
  EXPECT_EQ(warning.rfind("warn: ", 0), 0u) << warning;
  EXPECT_NE(warning.find(std::to_string(held["error"].get<std::uint32_t>())), std::string::npos) << warning;
  // The page and the host go on working.
  EXPECT_EQ(eval_long(in_page(key_text(), "return await attempt('plugin:window|start_dragging')")), Json("refused"));
}

// Reads a file as bytes; empty when it cannot be read.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Chromium run through a wrapper that turns on its log file (console messages included), found first on PATH.
class LoggingBrowser {
 public:
  explicit LoggingBrowser(const std::filesystem::path& folder) : log_(folder / "chromium.log") {
    const auto bin = folder / "bin";
    std::filesystem::create_directories(bin);
    const auto wrapper = bin / "chromium";
    std::ofstream(wrapper) << "#!/bin/sh\nexec /usr/bin/chromium --enable-logging --log-level=0 --log-file="
                           << log_.string() << " \"$@\"\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", (bin.string() + ":" + saved_path_).c_str(), 1);
  }
  ~LoggingBrowser() { ::setenv("PATH", saved_path_.c_str(), 1); }
  [[nodiscard]] const std::filesystem::path& log() const { return log_; }

 private:
  std::filesystem::path log_;
  std::string saved_path_;
};

TEST_F(AbuseBrowserTest, TheKeyAppearsInNoOutputAfterManyRefusedRequests) {
  std::string folder_pattern = (std::filesystem::temp_directory_path() / "nolva-key-scan-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder_pattern.data()), nullptr);
  const std::filesystem::path folder(folder_pattern);
  const auto data_folder = folder / "data";
  LoggingBrowser browser(folder);

  ProductBridgeOptions options;
  options.user_data_dir = data_folder;
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(dashboard_page()), options));
  ::testing::internal::CaptureStderr();
  const Json outcomes = eval_long(in_page(key_text(), R"(
    console.log('nolva-log-probe');
    const refused = [];
    for (let i = 0; i < 300; ++i) refused.push(attempt('plugin:window|set_title', { title: 'x' + i }));
    for (let i = 0; i < 100; ++i) refused.push(message('plugin:event|listen', { event: 'x' }));
    for (let i = 0; i < 100; ++i) {
      window.ipc.postMessage(JSON.stringify({ cmd: 'version', callback: 1, error: 2, __HOST_INVOKE_KEY__: 'w' + i }));
      window.ipc.postMessage('{ not json ' + i);
      fetch('http://ipc.localhost/x', { method: 'POST', body: '{', headers: { 'Content-Type': 'application/json',
          'Host-Callback': '1', 'Host-Error': '2', 'Host-Invoke-Key': 'wrong' + i } }).catch(() => {});
    }
    const results = await Promise.all(refused);
    return results.filter((r) => r !== 'refused').slice(0, 3))"));
  EXPECT_EQ(outcomes, Json::array());
  // 300 + 100 requests over the scheme, 300 web messages.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while ((ipc_.posts < 400 || messages_ < 300) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  harness_.stop();  // the browser writes its profile and log out as it ends

  const std::string key = key_text();
  std::size_t other_lines = 0;
  EXPECT_EQ(count_lines(err, host::kWrongKeyLine, &other_lines), 200u);
  EXPECT_EQ(err.find(key), std::string::npos) << "the key reached standard error";

  const std::string log = file_bytes(browser.log());
  EXPECT_NE(log.find("nolva-log-probe"), std::string::npos) << "the browser's log was not written";
  EXPECT_EQ(log.find(key), std::string::npos) << "the key reached the browser's log";
  EXPECT_EQ(log.find(utf16le(key)), std::string::npos);

  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data_folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string bytes = file_bytes(entry.path());
    EXPECT_EQ(bytes.find(key), std::string::npos) << "the key is stored in " << entry.path();
    EXPECT_EQ(bytes.find(utf16le(key)), std::string::npos) << "the key is stored in " << entry.path();
  }
  EXPECT_GT(files, 0u);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace nolva::browser_test
