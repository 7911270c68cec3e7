/*
 * Checks how a requested address becomes an asset key, a body, a content type and headers, and how
 * the scheme is installed in a web view. Most tests run a list of cases through
 * answer_local_request, with either the embedded table or a small one made of hand-written Brotli
 * streams. The handler and installation tests use a loop that stores tasks, so the test itself
 * decides when and on which thread an answer is produced.
 */
#include "assets/local_scheme.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "assets/asset_key.hpp"
#include "assets/local_scheme_installation.hpp"
#include "assets/webview_origin.hpp"
#include "platform/base/utf8.hpp"
#include "platform/url/percent_encoding.hpp"
#include "tests/unit/assets/brotli_streams.hpp"

namespace {

using namespace nolva::assets;
using nolva::assets::testing::uncompressed_brotli_stream;
using nolva::shell::Header;
using nolva::shell::Headers;
using nolva::shell::WebResponse;

constexpr const char* kOrigin = "https://app.quillmere.ai";

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The lookup is dereferenced unchecked, so the embedded table must contain /index.html.
std::string embedded_page() { return text(*embedded_asset_table().get("/index.html")); }

TEST(AssetKey, NormalisesByWindowsPathRules) {
  // Backslashes count as slashes, empty and "." segments vanish, a trailing slash is dropped and
  // the key starts with one slash. Thus "a\b//c/./d" leaves the segments a, b, c and d. A ".."
  // segment is kept as it stands, and a drive such as "C:" is an ordinary segment.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "/index.html"},
      {"a\\b//c/./d", "/a/b/c/d"},
      {"../x", "/../x"},
      {"", "/"},
      {"/", "/"},
      {"\\", "/"},
      {"./", "/"},
      {"a/", "/a"},
      {"//a//", "/a"},
      {"a/../b", "/a/../b"},
      {"C:\\x", "/C:/x"},
      {"..", "/.."},
      {"index.html.html", "/index.html.html"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(normalize_asset_key(path), key) << path;
}

TEST(TextDecoding, KeepsMalformedEscapesAndReplacesInvalidUtf8) {
  EXPECT_EQ(nolva::url::percent_decode("%69ndex%2Ehtml%2e"), "index.html.");
  EXPECT_EQ(nolva::url::percent_decode("a%2"), "a%2");
  // "%zz" is no escape and stays. The next "%" is followed by "%4", so it stays too; "%41" then
  // becomes "A", and the last "%" has no digits after it.
  EXPECT_EQ(nolva::url::percent_decode("%zz%%41%"), "%zz%A%");
  EXPECT_EQ(nolva::utf8::to_valid("caf\xC3\xA9"), "caf\xC3\xA9");
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xFF escape.
  EXPECT_EQ(nolva::utf8::to_valid("a\xFF"
                                  "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(nolva::utf8::to_valid("\xE2\x82"
                                  "x"),
            "\xEF\xBF\xBD"
            "x");  // one replacement for a cut sequence
  // ED cannot be followed by A0, so the three bytes are replaced one by one. E2 82 above is a
  // proper start of a longer sequence and gets a single replacement.
  EXPECT_EQ(nolva::utf8::to_valid("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // no surrogates
  EXPECT_EQ(nolva::utf8::to_valid("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

// The edge cases of the scheme, answered from the embedded table as the main window's web view would.
TEST(LocalScheme, AnswersEveryAddressFromTheEmbeddedTable) {
  const AssetTable table = embedded_asset_table();
  const std::string page = embedded_page();
  struct Case {
    const char* url;
    const char* content_type;
  };
  // The body expected is the root page throughout, even for /logo.svg; what varies is the type.
  // Under localhost the .svg path keeps its SVG type while /app.js is reported as HTML. Under
  // otherhost the same /logo.svg is reported as HTML, so the path's extension has no effect there.
  const Case cases[] = {
      {"local://localhost", "text/html"},
      {"local://localhost/", "text/html"},
      {"local://localhost/index.html?x=1#top", "text/html"},
      {"local://localhost/%69ndex.html", "text/html"},
      {"local://localhost/dashboard/agents", "text/html"},
      {"local://localhost/app.js", "text/html"},
      {"local://localhost/logo.svg", "image/svg+xml"},
      {"local://localhost/logo.svg?v=2", "image/svg+xml"},
      {"local://otherhost/anything", "text/html"},
      {"local://otherhost/logo.svg", "text/html"},
      {"local://localhost/a%2", "text/html"},
      {"local://localhost/%FF%FE", "text/html"},
      {"local://localhost/..\\..\\secret.txt", "text/html"},
      {"http://local.localhost/index.html", "text/html"},
      {"", "text/html"},
  };
  for (const auto& c : cases) {
    const WebResponse answer = answer_local_request(table, kOrigin, c.url);
    EXPECT_EQ(answer.status, 200) << c.url;
    // The whole list is compared in order, so an additional header or a swapped pair fails the
    // test.
    EXPECT_EQ(answer.headers, (Headers{{"Access-Control-Allow-Origin", kOrigin}, {"content-type", c.content_type}}))
        << c.url;
    EXPECT_EQ(text(answer.body), page) << c.url;
  }
}

// A table of its own shows which key hit: exact path, then ".html", then "/index.html", then the root page.
TEST(LocalScheme, TriesTheFourKeysInOrder) {
  const auto data = uncompressed_brotli_stream("{\"a\":1}");
  const auto docs = uncompressed_brotli_stream("<!doctype html><p>docs</p>");
  const auto guide = uncompressed_brotli_stream("<p>guide</p>");
  const auto home = uncompressed_brotli_stream("home");
  const auto icon = uncompressed_brotli_stream(std::string("\x89PNG\r\n\x1A\n", 8));
  const AssetTable table({{"/data.json", data},
                          {"/docs.html", docs},
                          {"/guide/index.html", guide},
                          {"/index.html", home},
                          {"/favicon.ico", icon}});
  struct Case {
    const char* path;
    const char* body;
    const char* content_type;
  };
  // "/docs" misses as it stands and hits "/docs.html". "/guide" misses twice and hits
  // "/guide/index.html". "/docs.txt" also misses "/docs.txt.html" and "/docs.txt/index.html", so
  // it ends at the root page. "/data.json/" hits because normalising drops the slash.
  // "/nothing.CSS" is HTML where "/nothing.css" is CSS: the extension is matched with its case.
  const Case cases[] = {
      {"/data.json", "{\"a\":1}", "application/json"},
      {"/d%61ta.json", "{\"a\":1}", "application/json"},
      {"/data.json/", "{\"a\":1}", "application/json"},
      {"/docs", "<!doctype html><p>docs</p>", "text/html"},
      {"/docs.txt", "home", "text/plain"},  // no signature in "home": the requested path's extension decides
      {"/guide", "<p>guide</p>", "text/html"},
      {"/guide/", "<p>guide</p>", "text/html"},
      {"//guide", "<p>guide</p>", "text/html"},
      {"/guide\\index.html", "<p>guide</p>", "text/html"},
      {"/a/../data.json", "home", "application/json"},  // ".." stays unresolved; the requested path names the type
      {"/nothing.css", "home", "text/css"},
      {"/nothing.CSS", "home", "text/html"},
      {"/favicon.ico", "\x89PNG\r\n\x1A\n", "image/png"},  // the signature wins over the extension
      {"/style.less", "home", "text/css"},
      {"/x.mjs", "home", "text/javascript"},
      {"/x.jsonld", "home", "application/ld+json"},
      {"/x.rtf", "home", "application/rtf"},
      {"/x.bin", "home", "application/octet-stream"},
      {"/x.csv", "home", "text/csv"},
      {"/x.mp4", "home", "video/mp4"},
      {"/x.ico", "home", "image/vnd.microsoft.icon"},
      {"/noextension", "home", "text/html"},
  };
  for (const auto& c : cases) {
    const std::string url = std::string("local://localhost") + c.path;
    const WebResponse answer = answer_local_request(table, kOrigin, url);
    // Falling back to the root page is still a 200, not a 404.
    EXPECT_EQ(answer.status, 200) << url;
    EXPECT_EQ(text(answer.body), std::string(c.body)) << url;
    // A successful answer carries the content type second, after the origin header; at() throws if
    // it is absent.
    EXPECT_EQ(answer.headers.at(1), (Header{"content-type", c.content_type})) << url;
  }
}

TEST(LocalScheme, AStreamThatDoesNotDecodeCountsAsNotFoundAndTheNextKeyIsTried) {
  auto broken = uncompressed_brotli_stream("broken");
  // Without its final byte the stream lacks the empty last meta-block, so the decoder reaches the
  // end of the input before the end of the stream.
  broken.pop_back();
  const auto html = uncompressed_brotli_stream("<html>next</html>");
  const AssetTable table({{"/page", broken}, {"/page.html", html}, {"/index.html", broken}});
  EXPECT_EQ(text(answer_local_request(table, kOrigin, "local://localhost/page").body), "<html>next</html>");
  // "/other" matches none of its own keys, and the root page it falls back to is broken as well,
  // which leaves nothing to serve.
  const WebResponse missing = answer_local_request(table, kOrigin, "local://localhost/other");
  EXPECT_EQ(missing.status, 500);
}

TEST(LocalScheme, NoAssetAtAllIsA500NamingTheRequestedPath) {
  const AssetTable empty;
  struct Case {
    const char* url;
    const char* body;
  };
  // The message names the path after processing: the query and the outer slashes are gone, and
  // "%20" is a space. An address without a path is reported as index.html. The cut sequence E2 82
  // shows up as one replacement character.
  const Case cases[] = {
      {"local://localhost/missing%20page/?q", "asset not found: missing page"},
      {"local://localhost", "asset not found: index.html"},
      {"local://localhost/%E2%82", "asset not found: \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const WebResponse answer = answer_local_request(empty, "null", c.url);
    EXPECT_EQ(answer.status, 500);
    // An error lists the content type first, the reverse of a successful answer. The origin passed
    // in, here "null", is returned unchanged.
    EXPECT_EQ(answer.headers, (Headers{{"content-type", "text/plain"}, {"Access-Control-Allow-Origin", "null"}}));
    EXPECT_EQ(text(answer.body), c.body);
  }
}

TEST(LocalScheme, PagesGoOutAsValidUtf8) {
  const auto stream = uncompressed_brotli_stream("<p>a\xFFz</p>");
  // Both keys hold the same bytes, so the different results come from the address asked for. The
  // page's FF byte becomes EF BF BD, while /raw.bin must go out byte for byte.
  const AssetTable table({{"/index.html", stream}, {"/raw.bin", stream}});
  EXPECT_EQ(text(answer_local_request(table, kOrigin, "local://localhost/").body), "<p>a\xEF\xBF\xBDz</p>");
  EXPECT_EQ(text(answer_local_request(table, kOrigin, "local://localhost/raw.bin").body), "<p>a\xFFz</p>");
}

TEST(WebViewOrigin, FollowsTheStartAddress) {
  struct Case {
    const char* start;
    bool secure;
    const char* origin;
  };
  // For http and https the origin is the scheme, the lower-cased host and the port unless it is
  // the default one: 443 is dropped, 8443 stays. The flag does not turn http into https there.
  // Other schemes with an origin become a host under .localhost, and there the flag picks https,
  // as file with true shows. A data address gives "null".
  const Case cases[] = {
      {"https://app.quillmere.ai/dashboard/agents", false, "https://app.quillmere.ai"},
      {"https://example.com:8443/x?y#z", false, "https://example.com:8443"},
      {"https://example.com:443/", false, "https://example.com"},
      {"http://example.com:80/", false, "http://example.com"},
      {"http://EXAMPLE.com:8080", true, "http://example.com:8080"},
      {"http://127.0.0.1:3000/", false, "http://127.0.0.1:3000"},
      {"http://[::1]:3000/", false, "http://[::1]:3000"},
      {"data:text/html,<p>hi</p>", false, "null"},
      {"about:blank", false, "http://about.localhost"},  // no host, not http(s)
      {"file:///C:/pages/index.html", true, "https://file.localhost"},
      {"custom://app/index.html", false, "http://custom.localhost"},
  };
  for (const auto& c : cases) {
    const auto origin = webview_origin(c.start, c.secure);
    // ASSERT, because the next check dereferences the result.
    ASSERT_TRUE(origin.has_value()) << c.start << ": " << origin.error().message;
    EXPECT_EQ(*origin, c.origin) << c.start;
  }
  EXPECT_FALSE(webview_origin("http://", false).has_value());
}

// Records spawned tasks instead of running them, so the test sees the answer leave the loop thread.
class RecordingLoop : public nolva::shell::EventLoop {
 public:
  // Kept apart from the spawned tasks, so a test can check that nothing was posted to the loop's
  // own thread.
  void post(nolva::shell::Task task) override { posted.push_back(std::move(task)); }
  void spawn(nolva::shell::Task task) override { spawned.push_back(std::move(task)); }
  void exit(int) override {}
  std::vector<nolva::shell::Task> posted;
  std::vector<nolva::shell::Task> spawned;
};

TEST(LocalSchemeHandler, AnswersOnceFromThePoolAndIgnoresAllButTheAddress) {
  RecordingLoop loop;
  auto table = std::make_shared<const AssetTable>(embedded_asset_table());
  const auto registration = local_scheme_registration(loop, table, kOrigin);
  EXPECT_EQ(registration.name, "local");
  const auto& handler = registration.handler;
  std::vector<WebResponse> answers;
  const auto main_thread = std::this_thread::get_id();
  std::thread::id answered_on;
  // The method, the Accept header and the body are deliberately unusual for an image request; the
  // expected answer below is computed from the address alone, so an influence of theirs would
  // show.
  nolva::shell::WebRequest request{"POST", "local://localhost/logo.svg", {{"Accept", "text/html"}}, {1, 2, 3}};
  handler({}, request, nolva::shell::Responder([&](WebResponse answer) {
            answered_on = std::this_thread::get_id();
            answers.push_back(std::move(answer));
          }));
  // The handler must return without having answered; the work waits in the one spawned task.
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(loop.spawned.size(), 1u);
  EXPECT_TRUE(loop.posted.empty());
  std::thread pool([&] { loop.spawned[0](); });
  // The task writes answers and answered_on without a lock, so they may be read only after the
  // join.
  pool.join();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answered_on, main_thread);
  const WebResponse expected = answer_local_request(*table, kOrigin, "local://localhost/logo.svg");
  EXPECT_EQ(answers[0].status, expected.status);
  EXPECT_EQ(answers[0].headers, expected.headers);
  EXPECT_EQ(answers[0].body, expected.body);
  // Checked against a literal as well, since the comparisons above would also pass if both answers
  // had the same wrong type.
  EXPECT_EQ(answers[0].headers.at(1).value, "image/svg+xml");
}

TEST(LocalSchemeInstallation, AppendsTheSchemeAnsweringWithTheStartAddresssOrigin) {
  RecordingLoop loop;
  auto table = std::make_shared<const AssetTable>(embedded_asset_table());
  nolva::shell::WebViewSpec view;
  // Must be set before the installation, which derives the allowed origin from it.
  view.start_url = "https://app.quillmere.ai/dashboard/agents";
  // An entry already present shows that the installation appends: "local" has to come second and
  // this one has to remain.
  view.schemes.push_back({"ipc", {}, {}});
  ASSERT_TRUE(install_local_scheme(view, loop, table));
  ASSERT_EQ(view.schemes.size(), 2u);
  EXPECT_EQ(view.schemes[1].name, "local");
  std::vector<WebResponse> answers;
  view.schemes[1].handler({}, {"GET", "local://localhost/logo.svg", {}, {}},
                          nolva::shell::Responder([&](WebResponse answer) { answers.push_back(std::move(answer)); }));
  ASSERT_EQ(loop.spawned.size(), 1u);
  // Run on the test's own thread, so no join is needed before reading answers.
  loop.spawned[0]();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(nolva::shell::find_header(answers[0].headers, "Access-Control-Allow-Origin"), kOrigin);

  nolva::shell::WebViewSpec unparsable;
  // No origin can be formed without a host. The installation then has to report failure and leave
  // the list of schemes untouched.
  unparsable.start_url = "http://";
  EXPECT_FALSE(install_local_scheme(unparsable, loop, table));
  EXPECT_TRUE(unparsable.schemes.empty());
}

}  // namespace
