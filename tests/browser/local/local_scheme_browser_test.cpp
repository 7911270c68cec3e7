// The local page scheme in the real Chromium shell: the embedded asset table and the handler registered as the
// product registers them, reached from the dashboard page on its real address.

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "assets/local_scheme_installation.hpp"
#include "platform/url/url.hpp"
#include "tests/browser/harness/browser_test.hpp"
#include "tests/support/spawn_only_loop.hpp"

namespace nolva::browser_test {
namespace {

constexpr auto kWait = std::chrono::seconds(15);

// The page the table was built from, as byte values.
std::vector<int> page_bytes() {
  std::ifstream file(std::string(NOLVA_UI_DIR) + "/index.html", std::ios::binary);
  std::vector<int> bytes;
  for (auto it = std::istreambuf_iterator<char>(file); it != std::istreambuf_iterator<char>(); ++it) {
    bytes.push_back(static_cast<unsigned char>(*it));
  }
  return bytes;
}

// Headers as [name, value] pairs, readable in a failure message.
Json pairs(const shell::Headers& headers) {
  Json out = Json::array();
  for (const auto& header : headers) out.push_back({header.name, header.value});
  return out;
}

// One request the local handler was given, and the answer it handed back to the shell.
struct Exchange {
  std::string url;
  std::string method;
  std::optional<shell::WebResponse> answer;
};

// Exchanges of the local scheme and web messages of the main frame, written by the shell's threads and read by the
// test.
class Record {
 public:
  std::size_t begin(std::string url, std::string method) {
    std::lock_guard lock(mutex_);
    exchanges_.push_back({std::move(url), std::move(method), std::nullopt});
    return exchanges_.size() - 1;
  }
  void answer(std::size_t index, shell::WebResponse response) {
    std::lock_guard lock(mutex_);
    exchanges_.at(index).answer = std::move(response);
  }
  void add_message(std::string source, const std::string& text) {
    std::lock_guard lock(mutex_);
    Json message = Json::parse(text, nullptr, false);
    message["source"] = std::move(source);
    messages_.push_back(std::move(message));
    changed_.notify_all();
  }
  std::vector<Exchange> exchanges() {
    std::lock_guard lock(mutex_);
    return exchanges_;
  }
  std::vector<Json> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // Waits until a message after the first `skip` ones satisfies `matches`; returns its index.
  template <typename Predicate>
  std::optional<std::size_t> wait_for_message(std::size_t skip, Predicate matches) {
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> found;
    changed_.wait_for(lock, kWait, [&] {
      for (std::size_t i = skip; i < messages_.size(); ++i) {
        if (matches(messages_[i])) {
          found = i;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Exchange> exchanges_;
  std::vector<Json> messages_;
};

class LocalSchemeBrowserTest : public BrowserTest {
 protected:
  void TearDown() override {
    harness_.stop();
    loop_.stop();
  }

  // Starts the shell on the dashboard address with the local scheme registered as the product does: the embedded
  // table, shared read-only, and the origin of the web view's start address. Every exchange is recorded on its way.
  void start_with_local_scheme(std::string dashboard_html, std::vector<std::string> init_scripts = {}) {
    std::string origin_error;
    ASSERT_NO_FATAL_FAILURE(start(serve_page(std::move(dashboard_html)), [&](shell::WebViewSpec& view_spec) {
      auto installed = assets::install_local_scheme(
          view_spec, loop_, std::make_shared<const assets::AssetTable>(assets::embedded_asset_table()));
      if (!installed) {
        origin_error = installed.error().message;
        return;
      }
      auto& handler = view_spec.schemes.back().handler;
      handler = [this, inner = std::move(handler)](const shell::WebViewRef& webview, shell::WebRequest request,
                                                   shell::Responder respond) {
        const auto index = record_.begin(request.url, request.method);
        auto deliver = std::make_shared<shell::Responder>(std::move(respond));
        inner(webview, std::move(request), shell::Responder([this, index, deliver](shell::WebResponse response) {
                record_.answer(index, response);
                (*deliver)(std::move(response));
              }));
      };
      view_spec.init_scripts = std::move(init_scripts);
      view_spec.on_message = [this](const shell::WebViewRef&, const std::string& source, const std::string& text) {
        record_.add_message(source, text);
      };
    }));
    ASSERT_EQ(origin_error, "");
    const auto dashboard = url::parse(harness_.start_url());
    ASSERT_TRUE(dashboard) << harness_.start_url();
    dashboard_origin_ = dashboard->origin();
    dashboard_host_ = dashboard->hostname();
  }

  // The harness builds the web view's settings before the shell's loop exists, so the handler gets a loop of its
  // own; it only ever spawns its answers.
  nolva::testing::SpawnOnlyLoop loop_{nolva::testing::SpawnOnlyLoop::Posts::fail_the_test};
  Record record_;
  std::string dashboard_origin_;  // "https://" and the dashboard's host
  std::string dashboard_host_;
};

const char* const kDashboard = "<!doctype html><title>dashboard</title><body>dashboard</body>";

struct LocalFetch {
  const char* address;  // as the page writes it
  const char* method;
  const char* handler_sees;  // after the shell has rewritten the web prefix (and the browser its address)
  const char* content_type;
};

// Every address on http://local.<anything> reaches the scheme. From the secure dashboard only hosts under
// .localhost are fetchable (others are blocked as mixed content), so local.otherhost.localhost is the page's way to
// give the handler a host other than "localhost".
const LocalFetch kFetches[] = {
    {"http://local.localhost", "GET", "local://localhost/", "text/html"},
    {"http://local.localhost/", "GET", "local://localhost/", "text/html"},
    {"http://local.localhost/index.html?x=1#top", "GET", "local://localhost/index.html?x=1", "text/html"},
    {"http://local.localhost/%69ndex.html", "GET", "local://localhost/%69ndex.html", "text/html"},
    {"http://local.localhost/dashboard/agents", "GET", "local://localhost/dashboard/agents", "text/html"},
    {"http://local.localhost/app.js", "GET", "local://localhost/app.js", "text/html"},
    {"http://local.localhost/logo.svg", "GET", "local://localhost/logo.svg", "image/svg+xml"},
    {"http://local.otherhost.localhost/anything", "GET", "local://otherhost.localhost/anything", "text/html"},
    {"http://local.localhost/a%2", "GET", "local://localhost/a%2", "text/html"},
    {"http://local.localhost/index.html", "POST", "local://localhost/index.html", "text/html"},
};

TEST_F(LocalSchemeBrowserTest, EveryLocalAddressAnswersTheDashboardWithTheEmbeddedPage) {
  ASSERT_NO_FATAL_FAILURE(start_with_local_scheme(kDashboard));
  const std::vector<int> page = page_bytes();
  ASSERT_FALSE(page.empty());

  for (const auto& fetch : kFetches) {
    SCOPED_TRACE(std::string(fetch.method) + " " + fetch.address);
    const auto before = record_.exchanges().size();
    const Json seen = eval("fetch(" + Json(fetch.address).dump() + ", {method: " + Json(fetch.method).dump() +
                           ", body: " + (std::string(fetch.method) == "POST" ? "'ignored'" : "undefined") +
                           R"(}).then(async (r) => ({status: r.status, type: r.headers.get('content-type'),
                                  body: Array.from(new Uint8Array(await r.arrayBuffer()))}),
                               (error) => ({error: String(error)})))");
    EXPECT_EQ(seen.value("error", ""), "");
    EXPECT_EQ(seen.value("status", 0), 200);
    EXPECT_EQ(seen.value("type", ""), fetch.content_type);
    EXPECT_TRUE(seen.value("body", Json()) == Json(page)) << "the page's bytes differ from the embedded page";

    const auto exchanges = record_.exchanges();
    ASSERT_EQ(exchanges.size(), before + 1);
    const auto& exchange = exchanges.back();
    EXPECT_EQ(exchange.url, fetch.handler_sees);
    EXPECT_EQ(exchange.method, fetch.method);
    ASSERT_TRUE(exchange.answer);
    // Exactly these two headers: the dashboard may read the answer, and there is no content security policy.
    EXPECT_EQ(pairs(exchange.answer->headers),
              Json::array({{"Access-Control-Allow-Origin", dashboard_origin_}, {"content-type", fetch.content_type}}));
  }
}

TEST_F(LocalSchemeBrowserTest, OnlyTheDashboardOriginMayReadLocalAnswers) {
  ASSERT_NO_FATAL_FAILURE(start_with_local_scheme(kDashboard));
  // A frame with an opaque origin asks too; it would read the answer were any origin allowed.
  const Json outcomes = eval(R"(new Promise((resolve) => {
    const read = (from) => fetch('http://local.localhost/').then((r) => r.arrayBuffer()).then(
        (body) => from + ': read ' + body.byteLength, () => from + ': blocked');
    addEventListener('message', async (event) => resolve([await read('dashboard'), event.data]));
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.srcdoc = '<script>fetch("http://local.localhost/").then((r) => r.arrayBuffer()).then(' +
        '(body) => parent.postMessage("opaque: read " + body.byteLength, "*"),' +
        '() => parent.postMessage("opaque: blocked", "*"));</' + 'script>';
    document.body.append(frame);
  }))");
  const auto length = std::to_string(page_bytes().size());
  EXPECT_EQ(outcomes, Json::array({"dashboard: read " + length, "opaque: blocked"}));

  // The handler answered both alike; the browser held the answer back from the frame.
  const auto exchanges = record_.exchanges();
  ASSERT_EQ(exchanges.size(), 2u);
  for (const auto& exchange : exchanges) {
    ASSERT_TRUE(exchange.answer);
    EXPECT_EQ(exchange.answer->status, 200);
    EXPECT_EQ(shell::find_header(exchange.answer->headers, "Access-Control-Allow-Origin"), dashboard_origin_);
  }
}

// Reports from every top-level document: what it shows once everything before its first body script is parsed
// (the local page leaves while that script runs, before it has finished loading), and each time it is shown.
const char* const kDocumentReporter = R"JS((() => {
  if (window.top !== window) return;
  const report = (kind, details) => chrome.webview.postMessage(JSON.stringify(
      Object.assign({kind, href: location.href, historyLength: history.length}, details)));
  // Mutations are delivered just before a parser-inserted script runs.
  new MutationObserver((changes, observer) => {
    if (!document.querySelector('body > script')) return;
    observer.disconnect();
    const paragraph = document.querySelector('body > p');
    const link = document.querySelector('body > p > a');
    report('parsed', {
      title: document.title,
      text: paragraph ? paragraph.textContent : null,
      link: link ? link.getAttribute('href') : null,
      linkText: link ? link.textContent : null,
      linkColour: link ? getComputedStyle(link).color : null,
      background: getComputedStyle(document.body).backgroundColor,
    });
  }).observe(document, {childList: true, subtree: true});
  addEventListener('pageshow', (event) => report('shown', {restored: event.persisted}));
})();)JS";

TEST_F(LocalSchemeBrowserTest, TheLocalPageShowsTheLinkThenGivesWayToTheDashboardForGood) {
  ASSERT_NO_FATAL_FAILURE(start_with_local_scheme(kDashboard, {kDocumentReporter}));
  const auto dashboard_shown = [&](const Json& message) {
    return message.value("source", "") == harness_.start_url() && message.value("kind", "") == "shown";
  };
  ASSERT_TRUE(record_.wait_for_message(0, dashboard_shown));
  const Json entries = eval("history.length");
  ASSERT_TRUE(entries.is_number_integer());
  const int history_before = entries.get<int>();
  const auto before = record_.messages().size();

  harness_.webview()->evaluate_script("location.href = 'http://local.localhost/'");
  const auto landed = record_.wait_for_message(before, dashboard_shown);
  ASSERT_TRUE(landed) << "the dashboard did not load again";

  // Between leaving the dashboard and coming back, the local page showed its one line.
  const auto messages = record_.messages();
  std::vector<Json> local;
  for (std::size_t i = before; i < *landed; ++i) {
    if (messages[i].value("source", "") == "http://local.localhost/") local.push_back(messages[i]);
  }
  ASSERT_EQ(local.size(), 1u) << Json(messages).dump();
  const Json& parsed = local.front();
  EXPECT_EQ(parsed.value("kind", ""), "parsed");
  EXPECT_EQ(parsed.value("href", ""), "http://local.localhost/");
  EXPECT_EQ(parsed.value("historyLength", 0), history_before + 1);
  EXPECT_EQ(parsed.value("title", ""), "Nolva");
  EXPECT_EQ(parsed.value("text", ""), "Connecting to " + dashboard_host_ + "\u2026");
  EXPECT_EQ(parsed.value("link", ""), harness_.start_url());
  EXPECT_EQ(parsed.value("linkText", ""), dashboard_host_);
  EXPECT_EQ(parsed.value("linkColour", ""), "rgb(0, 217, 255)");
  EXPECT_EQ(parsed.value("background", ""), "rgb(5, 7, 10)");
  const auto exchanges = record_.exchanges();
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].url, "local://localhost/");

  // The dashboard took the local page's entry instead of adding one after it.
  EXPECT_EQ(eval("[location.href, history.length]"), Json::array({harness_.start_url(), history_before + 1}));

  const auto before_back = record_.messages().size();
  harness_.webview()->evaluate_script("history.back()");
  ASSERT_TRUE(record_.wait_for_message(before_back, [](const Json& message) {
    return message.value("kind", "") == "shown";
  })) << "going back showed nothing";
  EXPECT_EQ(eval("[location.href, history.length]"), Json::array({harness_.start_url(), history_before + 1}));
  const auto after_back = record_.messages();
  for (std::size_t i = before_back; i < after_back.size(); ++i) {
    EXPECT_EQ(after_back[i].value("source", ""), harness_.start_url()) << after_back[i].dump();
  }
  EXPECT_EQ(record_.exchanges().size(), 1u) << "going back asked for the local page again";
}

}  // namespace
}  // namespace nolva::browser_test
