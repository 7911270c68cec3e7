#pragma once

// The real bridge (scripts, key, request reading, permission check, answers) in the real Chromium shell on the
// dashboard address, with a record of what reached the host.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/bridge_key.hpp"
#include "host/bridge_scripts.hpp"
#include "host/page_bridge.hpp"
#include "permissions/command_authority.hpp"
#include "tests/browser/harness/browser_test.hpp"

namespace nolva::browser_test {

struct SchemeExchange {
  std::string method;
  std::string command;  // for POST requests
  shell::Headers request_headers;
  std::optional<shell::WebResponse> answer;  // unset while unanswered or when dropped
};

// What the host saw, written on the loop thread and read by the test.
class BridgeRecord {
 public:
  void answer_last(std::size_t index, shell::WebResponse response);
  std::size_t begin_exchange(SchemeExchange exchange);
  void add_check(std::string command);
  void add_message(std::string text);

  std::vector<SchemeExchange> exchanges();
  std::vector<std::string> posted_commands();  // commands of POST requests over the scheme, in arrival order
  std::vector<std::string> checks();
  std::vector<std::string> messages();

 private:
  std::mutex mutex_;
  std::vector<SchemeExchange> exchanges_;
  std::vector<std::string> checks_;
  std::vector<std::string> messages_;
};

class BridgeBrowserTest : public BrowserTest {
 protected:
  BridgeBrowserTest();

  // Starts the shell on the dashboard address with the bridge installed. `adjust` may change the web-view settings
  // after the bridge is in it (a test's own schemes, altered scripts).
  void start_with_bridge(DashboardSite site, std::function<void(shell::WebViewSpec&)> adjust = {});

  [[nodiscard]] std::string key_text() const { return std::string(key_.text_for_page_scripts()); }

  host::BridgeKey key_;
  permissions::CommandAuthority authority_;
  std::shared_ptr<host::PageBridge> bridge_;
  BridgeRecord record_;
  shell::EventHandler on_event_;
};

}  // namespace nolva::browser_test
