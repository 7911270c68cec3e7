// Documents from the network reach the page as Chromium delivers them, from a dashboard served over HTTPS by a
// local server (so the dashboard's address is a loopback one): a document sent in parts runs as it arrives, a PDF
// shows in the browser's viewer, the page's cross-site frames, WebSockets and cross-origin requests load, and the
// shell's own schemes still answer it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/build_options.hpp"
#include "tests/browser/harness/browser_harness.hpp"
#include "tests/browser/shell/helper_process.hpp"

namespace nolva::browser_test {
namespace {

class NetworkDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<HelperProcess>(std::vector<std::string>{
        "/usr/bin/python3", std::string(NOLVA_TEST_SUPPORT_DIR) + "/https_dashboard_server.py", host_});
    const auto ready = server_->wait_for_line("ready ", std::chrono::seconds(30));
    ASSERT_TRUE(ready) << "the local HTTPS server did not start";
    char port[16] = {}, spki[128] = {};
    ASSERT_EQ(std::sscanf(ready->c_str(), "ready %15s %127s", port, spki), 2);

    HarnessOptions options;
    options.dashboard_from_network = true;
    options.browser_arguments = {"--host-resolver-rules=MAP *" + host_ + ":443 127.0.0.1:" + port,
                                 std::string("--ignore-certificate-errors-spki-list=") + spki};
    options.customise = [](shell::WebViewSpec& view_spec) {
      view_spec.schemes.push_back({"ipc", [](const shell::WebViewRef&, shell::WebRequest, shell::Responder respond) {
                                     const std::string text = "answered";
                                     respond({200,
                                              {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
                                              shell::Bytes(text.begin(), text.end())});
                                   }});
    };
    const auto started = harness_.start(std::move(options));
    ASSERT_TRUE(started) << started.error().message;
  }

  // Navigates the page to a path of the dashboard host and waits for its load.
  void open(const std::string& path) {
    const auto loaded = harness_.load_after(
        [&] { harness_.webview()->evaluate_script("location.href = " + Json("https://" + host_ + path).dump()); },
        std::chrono::seconds(60));
    ASSERT_TRUE(loaded) << loaded.error().message;
  }

  Json eval(const std::string& script) {
    auto value = harness_.evaluate(script, std::chrono::seconds(60));
    EXPECT_TRUE(value) << script << "\n -> " << value.error().message;
    return value ? *value : Json();
  }

  const std::string host_{config::kBuildOptions.dashboard_host};
  std::unique_ptr<HelperProcess> server_;
  BrowserHarness harness_;
};

TEST_F(NetworkDocumentTest, AStreamedDocumentRunsItsFirstPartBeforeTheRestArrives) {
  ASSERT_NO_FATAL_FAILURE(open("/net/stream"));
  EXPECT_EQ(eval("window.order"), Json({"first", "rest"}));
  // The server sends the rest only once the first part's script has asked for it (or after a long wait).
  EXPECT_TRUE(server_->wait_for_line("stream: rest after the first part ran", std::chrono::seconds(1)));
}

TEST_F(NetworkDocumentTest, APdfInAFrameShowsInTheBrowsersViewer) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/agents"));
  // The viewer is the browser's own document for the PDF inside the frame; a refused one leaves an error page,
  // which the page cannot read.
  EXPECT_EQ(eval(R"(new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.src = '/net/doc.pdf';
    frame.onload = () => {
      const inner = frame.contentDocument;
      resolve(inner ? inner.contentType : 'no document');
    };
    document.body.append(frame);
  }))"),
            "application/pdf");
}

TEST_F(NetworkDocumentTest, ALoopbackDashboardLoadsItsFramesSocketsAndCrossOriginRequests) {
  ASSERT_NO_FATAL_FAILURE(open("/net/frames"));
  const std::string other = "https://other." + host_;
  EXPECT_EQ(eval("window.framed"), Json({other, "framed"}));
  EXPECT_EQ(eval(R"(new Promise((resolve) => {
    const socket = new WebSocket('wss://' + location.host + '/net/socket');
    socket.onmessage = (event) => resolve(event.data);
    socket.onerror = () => resolve('error');
  }))"),
            "hello");
  EXPECT_EQ(eval("fetch(" + Json(other + "/net/cors").dump() + ").then((r) => r.json(), (e) => String(e))"),
            Json({{"from", "other." + host_}}));
  // The shell's own scheme still answers a page from the network.
  EXPECT_EQ(eval("fetch('http://ipc.localhost/x').then((r) => r.text(), (e) => String(e))"), "answered");
}

}  // namespace
}  // namespace nolva::browser_test
