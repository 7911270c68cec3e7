// Navigations that never bring a new document (a download, an answer with no content, a navigation the page
// stops) leave the page shown, and so its listeners with it.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "host/page_events.hpp"
#include "tests/browser/bridge/bridge_fixture.hpp"

namespace nolva::browser_test {
namespace {

const char* const kPage = "<!doctype html><title>Zarurer Erezade</title><body>dashboard</body>";

TEST_F(BridgeBrowserTest, NavigationsThatNeverCommitKeepTheListeners) {
  // Atomic because the shell's callbacks count on the loop thread while the test body reads.
  std::atomic<int> requested{0};
  std::atomic<int> new_documents{0};
  const auto page = serve_page(kPage);
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(
      [page, &requested](const shell::WebRequest& request) -> shell::WebResponse {
        const std::string& url = request.url;
        // The attachment disposition makes the browser save the answer instead of showing it as a
        // document.
        if (url.ends_with("/report.csv")) {
          ++requested;
          return {200,
                  {{"Content-Type", "text/csv"}, {"Content-Disposition", "attachment; filename=report.csv"}},
                  {'a', ',', 'b', '\n'}};
        }
        if (url.ends_with("/nothing")) {
          ++requested;
          return {204, {}, {}};
        }
        return page(request);
      },
      [&new_documents](shell::WebViewSpec& view_spec) {
        // The hook already installed is kept in forget and still called, so counting takes nothing
        // away from the host's own handling.
        view_spec.on_new_document = [&new_documents,
                                     forget = view_spec.on_new_document](const shell::WebViewRef& webview) {
          ++new_documents;
          forget(webview);
        };
      }));
  // Taken after the first page has loaded; the test compares with this figure and not with a fixed
  // number.
  const int documents = new_documents.load();
  // The callback looks up window.events only when an event arrives, so the array may be created by
  // the next script.
  const auto handler = eval("window.__HOST_INTERNALS__.transformCallback((event) => window.events.push(event))");
  eval("window.events = []; window.sameDocument = true");
  ASSERT_TRUE(bridge_->events().register_listener(*harness_.webview(), "app:ping", 5, R"({"kind":"Any"})",
                                                  handler.get<std::uint32_t>()));

  // The event goes out once the navigation has reached the site, so it has started for certain.
  const struct {
    const char* name;
    const char* start;
    bool reaches_site;
  } navigations[] = {
      {"download link",
       "document.body.insertAdjacentHTML('beforeend', '<a id=\"csv\" href=\"/report.csv\">csv</a>');"
       "document.getElementById('csv').click()",
       true},
      {"no content", "location.href = '/nothing'", true},
      {"stopped by the page", "location.href = '/stalled'; window.stop()", false},
  };
  int sent = 0;
  for (const auto& navigation : navigations) {
    SCOPED_TRACE(navigation.name);
    // Read before the navigation starts, so that a request arriving at once still counts as new.
    const int before = requested.load();
    eval(navigation.start);
    // The site counts only the download and the empty answer. Waiting for the stopped navigation
    // would run into the deadline and fail.
    if (navigation.reaches_site) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (requested.load() == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_GT(requested.load(), before) << "the navigation never reached the site";
    }
    // The payload is JSON text: "1" reaches the page as the number 1. One event follows each
    // navigation, so a lost or doubled one shows in the length and in the final list 1, 2, 3.
    ASSERT_TRUE(bridge_->events().emit("app:ping", std::to_string(++sent)));
    ASSERT_NO_FATAL_FAILURE(wait_until("window.events.length === " + std::to_string(sent)));
    // A new document would have a new window object without this mark.
    EXPECT_EQ(eval("window.sameDocument"), Json(true));
  }
  EXPECT_EQ(eval("window.events.map((e) => e.payload)"), Json::array({1, 2, 3}));
  EXPECT_EQ(new_documents.load(), documents);
}

}  // namespace
}  // namespace nolva::browser_test
