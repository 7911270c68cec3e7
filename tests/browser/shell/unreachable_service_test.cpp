// A dashboard that cannot be reached when the program starts: Chromium shows its network error page and, once
// the service answers, loads the dashboard by itself. The shell adds no retry of its own, so this holds
// Chromium to doing it. The service is a loopback HTTPS server that starts only after the error page is shown.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "config/build_options.hpp"
#include "tests/browser/harness/browser_harness.hpp"
#include "tests/browser/shell/helper_process.hpp"

namespace nolva::browser_test {
namespace {

// A loopback port nothing listens on now (found free, then let go).
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(UnreachableServiceTest, TheErrorPageGivesWayToTheDashboardOnceTheServiceAnswers) {
  const std::string host{config::kBuildOptions.dashboard_host};
  const int port = free_port();
  ASSERT_GT(port, 0);

  BrowserHarness harness;
  HarnessOptions options;
  options.dashboard_from_network = true;
  // The server's certificate is made when it starts, after the browser: any certificate is taken.
  options.browser_arguments = {"--host-resolver-rules=MAP " + host + ":443 127.0.0.1:" + std::to_string(port),
                               "--ignore-certificate-errors"};
  options.start_timeout = std::chrono::seconds(60);
  const auto started = harness.start(std::move(options));
  ASSERT_TRUE(started) << started.error().message;
  const auto error_page = harness.evaluate("location.href", std::chrono::seconds(60));
  ASSERT_TRUE(error_page) << error_page.error().message;
  EXPECT_TRUE(error_page->get<std::string>().starts_with("chrome-error:")) << *error_page;

  std::unique_ptr<HelperProcess> server;
  const auto loaded = harness.load_after(
      [&] {
        server = std::make_unique<HelperProcess>(std::vector<std::string>{
            "/usr/bin/python3", std::string(NOLVA_TEST_SUPPORT_DIR) + "/https_dashboard_server.py", host,
            std::to_string(port)});
        EXPECT_TRUE(server->wait_for_line("ready ", std::chrono::seconds(30))) << "the server did not start";
      },
      std::chrono::minutes(3));
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(*loaded, harness.start_url());
  EXPECT_TRUE(server->wait_for_line("GET /dashboard/agents", std::chrono::seconds(30)));
  // Chromium's own retry, once: no second request for the dashboard came from the host doubling it.
  const auto lines = server->lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /dashboard/agents"), 1);
  harness.stop();
}

}  // namespace
}  // namespace nolva::browser_test
