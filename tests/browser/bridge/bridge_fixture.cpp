/*
 * Puts a recorder between the shell and the host's page bridge. start_with_bridge renders the page
 * scripts with the fixture's key, builds the bridge and installs it in the web view's settings as
 * the view is opened, then wraps the request scheme's handler and the message handler so that
 * record_ notes a call before it goes on. The bridge is attached to the web view once the harness
 * has started. BridgeRecord's methods share one mutex, and its getters return copies, so a test
 * can read while the loop thread still writes.
 */
#include "tests/browser/bridge/bridge_fixture.hpp"

#include <thread>

#include "host/bridge_installation.hpp"
#include "host/command_check.hpp"
#include "host/scheme_request.hpp"

namespace nolva::browser_test {

// The index stays valid because no method removes an exchange: the third one gets 2, whatever
// arrives after it.
std::size_t BridgeRecord::begin_exchange(SchemeExchange exchange) {
  std::lock_guard lock(mutex_);
  exchanges_.push_back(std::move(exchange));
  return exchanges_.size() - 1;
}

// Finds the exchange by index, so answers may come in another order than the requests. at() throws
// for an index never handed out.
void BridgeRecord::answer_last(std::size_t index, shell::WebResponse response) {
  std::lock_guard lock(mutex_);
  exchanges_.at(index).answer = std::move(response);
}

void BridgeRecord::add_check(std::string command) {
  std::lock_guard lock(mutex_);
  checks_.push_back(std::move(command));
}

void BridgeRecord::add_message(std::string text) {
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(text));
}

std::vector<SchemeExchange> BridgeRecord::exchanges() {
  std::lock_guard lock(mutex_);
  return exchanges_;
}

std::vector<std::string> BridgeRecord::posted_commands() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& exchange : exchanges_) {
    if (exchange.method == "POST") out.push_back(exchange.command);
  }
  return out;
}

std::vector<std::string> BridgeRecord::checks() {
  std::lock_guard lock(mutex_);
  return checks_;
}

std::vector<std::string> BridgeRecord::messages() {
  std::lock_guard lock(mutex_);
  return messages_;
}

BridgeBrowserTest::BridgeBrowserTest()
    : key_(host::BridgeKey::draw().value()),
      authority_(permissions::make_command_authority(permissions::build_permission_catalogue())) {}

void BridgeBrowserTest::start_with_bridge(DashboardSite site, std::function<void(shell::WebViewSpec&)> adjust) {
  auto scripts = host::BridgeScripts::render({key_text()});
  ASSERT_TRUE(scripts) << scripts.error().message;
  auto check = host::check_with(authority_);
  bridge_ = std::make_shared<host::PageBridge>(
      [this](std::string_view candidate) { return key_.matches(candidate); },
      [this, check](std::string_view command, std::string_view window, std::string_view webview, const url::Url& page) {
        // Noted before the check decides, so refused commands are in the record too.
        record_.add_check(std::string(command));
        return check(command, window, webview, page);
      });
  bool installed = false;
  ASSERT_NO_FATAL_FAILURE(start(std::move(site), [&](shell::WebViewSpec& view_spec) {
    installed = static_cast<bool>(host::install_page_bridge(view_spec, "main", *scripts, bridge_));
    // Record every exchange of the request scheme and every web message on their way to the bridge.
    for (auto& scheme : view_spec.schemes) {
      if (scheme.name != host::kRequestSchemeName) continue;
      // inner takes the installed handler before the assignment replaces it; otherwise the wrapper
      // would have nothing to pass the request on to.
      scheme.handler = [this, inner = scheme.handler](const shell::WebViewRef& webview, shell::WebRequest request,
                                                      shell::Responder respond) {
        // Has to come before the request is moved into inner, which would leave nothing to record.
        const auto index = record_.begin_exchange(
            {request.method, host::command_from_address(request.url), request.headers, std::nullopt});
        auto deliver = std::make_shared<shell::Responder>(std::move(respond));
        inner(webview, std::move(request), shell::Responder([this, index, deliver](shell::WebResponse response) {
                // Stored before delivery, so a test that sees the answer in the page also finds it
                // in the record.
                record_.answer_last(index, response);
                (*deliver)(std::move(response));
              }));
      };
    }
    view_spec.on_message = [this, inner = view_spec.on_message](const shell::WebViewRef& webview,
                                                                const std::string& source, const std::string& text) {
      record_.add_message(text);
      inner(webview, source, text);
    };
    on_event_ = view_spec.on_event;
    // Runs last, so a handler that adjust replaces outright is no longer recorded.
    if (adjust) adjust(view_spec);
  }));
  ASSERT_TRUE(installed);
  host::attach_to_bridge(*bridge_, harness_.webview());
}

}  // namespace nolva::browser_test
