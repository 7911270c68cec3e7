// The window keeps working when the page's renderer or the whole browser dies: the real processes are killed
// under the product's own wiring (its bridge, this run's key, its permission check), and the dashboard comes
// back answering; a renderer or a browser that keeps dying ends in the crash page or in the lost web view's
// report, never in an end that looks like success.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "tests/support/product_bridge_fixture.hpp"

namespace nolva::browser_test {
namespace {

const char* const kPage = "<!doctype html><title>Zarurer Erezade</title><body>dashboard</body>";
const std::string kRefusedInvoke = "window.__HOST_INTERNALS__.invoke('version').then(() => 'resolved', (e) => e)";

struct ProcessInfo {
  pid_t pid = 0;
  pid_t group = 0;
  char state = 0;
  std::string command_line;
};

std::vector<ProcessInfo> processes() {
  std::vector<ProcessInfo> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    ProcessInfo info;
    info.pid = std::stoi(name);
    pid_t parent = 0;
    std::istringstream fields(line.substr(close + 2));
    fields >> info.state >> parent >> info.group;
    std::ifstream command(entry.path() / "cmdline");
    std::getline(command, info.command_line, '\0');
    std::string argument;
    while (std::getline(command, argument, '\0')) info.command_line += " " + argument;
    found.push_back(std::move(info));
  }
  return found;
}

// Kills the living renderers of the browser's process group (the page's among them); how many there were.
int kill_renderers(pid_t group) {
  int killed = 0;
  for (const auto& process : processes()) {
    if (process.group != group || process.state == 'Z') continue;
    if (process.command_line.find("--type=renderer") == std::string::npos) continue;
    if (::kill(process.pid, SIGKILL) == 0) ++killed;
  }
  return killed;
}

class RecoveryBrowserTest : public ProductBridgeTest {
 protected:
  pid_t browser() {
    const auto pid = harness_.current_browser_pid();
    EXPECT_TRUE(pid.has_value()) << "no browser runs";
    return pid.value_or(-1);
  }

  // Runs the fault, then waits for the main frame to load again; its address.
  std::string load_after(const std::function<void()>& fault) {
    const auto loaded = harness_.load_after(fault, std::chrono::seconds(120));
    EXPECT_TRUE(loaded) << loaded.error().message;
    return loaded.value_or("");
  }

  // Opens another address of the dashboard, so a recovery is seen going back to where the window was.
  std::string open_elsewhere() {
    const std::string address = harness_.start_url() + "?elsewhere";
    EXPECT_EQ(load_after([&] { harness_.webview()->evaluate_script("location.href = " + Json(address).dump()); }),
              address);
    return address;
  }
};

TEST_F(RecoveryBrowserTest, AKilledRendererIsReplacedAndThePageAnswersTheBridgeAgain) {
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(kPage)));
  const auto shown = open_elsewhere();
  const auto group = browser();
  EXPECT_EQ(load_after([&] { EXPECT_GT(kill_renderers(group), 0); }), shown);
  EXPECT_EQ(eval_long(kRefusedInvoke), Json("Command version not allowed by ACL"));
  EXPECT_EQ(browser(), group);  // the same browser
  EXPECT_FALSE(harness_.wait_for_exit(std::chrono::milliseconds(0)).has_value());
}

TEST_F(RecoveryBrowserTest, ARendererThatKeepsDyingLeavesTheCrashPageAndTheWindow) {
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(kPage)));
  const auto group = browser();
  for (int reload = 0; reload < 3; ++reload) {
    EXPECT_EQ(load_after([&] { EXPECT_GT(kill_renderers(group), 0); }), harness_.start_url()) << "reload " << reload;
  }
  // The fourth within the minute is not reloaded: no document comes back, and the program goes on showing the
  // crash page.
  const auto after_budget = harness_.load_after([&] { EXPECT_GT(kill_renderers(group), 0); }, std::chrono::seconds(10));
  EXPECT_FALSE(after_budget) << "reloaded again: " << after_budget.value_or("");
  EXPECT_EQ(browser(), group);
  EXPECT_FALSE(harness_.wait_for_exit(std::chrono::milliseconds(0)).has_value());
  // The user can still close it, which ends the run as usual.
  harness_.close_window();
  EXPECT_EQ(harness_.wait_for_exit(std::chrono::seconds(60)), 0);
}

TEST_F(RecoveryBrowserTest, AKilledBrowserIsReplacedInTheSameWindowAndTheBridgeAnswers) {
  ASSERT_NO_FATAL_FAILURE(start_product(serve_page(kPage)));
  const auto shown = open_elsewhere();
  const auto webview = harness_.webview();
  const auto first = browser();
  EXPECT_EQ(load_after([&] { ASSERT_EQ(::kill(first, SIGKILL), 0); }), shown);
  const auto second = browser();
  EXPECT_NE(second, first);
  // The host's web view is the same object, now on the new browser, and the bridge still has this run's key.
  EXPECT_EQ(harness_.webview(), webview);
  EXPECT_EQ(eval_long(kRefusedInvoke), Json("Command version not allowed by ACL"));
  EXPECT_FALSE(harness_.wait_for_exit(std::chrono::milliseconds(0)).has_value());
}

// The plain harness, whose web view reports its loss to the test instead of the product's fatal path.
class LostBrowserTest : public BrowserTest {
 protected:
  std::mutex mutex_;
  std::vector<std::string> lost_;
};

TEST_F(LostBrowserTest, ABrowserThatKeepsDyingIsReportedLostAndNeverEndsWithZero) {
  ASSERT_NO_FATAL_FAILURE(start(serve_page(kPage), [this](shell::WebViewSpec& view_spec) {
    view_spec.on_lost = [this](const Error& error) {
      std::lock_guard lock(mutex_);
      lost_.push_back(error.message);
    };
  }));
  for (int recreation = 0; recreation < 3; ++recreation) {
    const auto pid = harness_.current_browser_pid();
    ASSERT_TRUE(pid);
    const auto loaded = harness_.load_after([&] { ::kill(*pid, SIGKILL); }, std::chrono::seconds(120));
    ASSERT_TRUE(loaded) << "recreation " << recreation << ": " << loaded.error().message;
  }
  const auto pid = harness_.current_browser_pid();
  ASSERT_TRUE(pid);
  ASSERT_EQ(::kill(*pid, SIGKILL), 0);
  const auto code = harness_.wait_for_exit(std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  std::lock_guard lock(mutex_);
  ASSERT_EQ(lost_.size(), 1u);
  EXPECT_EQ(lost_[0],
            "the browser ended by itself (signal 9, Killed), and it was started again as often as allowed (3 times "
            "within 5 minutes)");
}

}  // namespace
}  // namespace nolva::browser_test
