#pragma once

// GoogleTest fixture over the browser harness: each test starts its own headless Chromium with a fresh user
// data folder; teardown ends it and kills its process group whatever the test's outcome.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/browser/harness/browser_harness.hpp"

namespace nolva::browser_test {

class BrowserTest : public ::testing::Test {
 protected:
  void TearDown() override { harness_.stop(); }

  // Use as ASSERT_NO_FATAL_FAILURE(start(...)).
  void start(DashboardSite site, std::function<void(shell::WebViewSpec&)> customise = {}) {
    HarnessOptions options;
    options.site = std::move(site);
    options.customise = std::move(customise);
    const auto started = harness_.start(std::move(options));
    ASSERT_TRUE(started) << started.error().message;
  }

  // The script's JSON value; a failed evaluation fails the test and yields null.
  Json eval(const std::string& script) {
    auto value = harness_.evaluate(script);
    EXPECT_TRUE(value) << script << "\n -> " << value.error().message;
    return value ? *value : Json();
  }

  // Polls a page condition (a script expression) in the page until it holds; fails the test once the timeout has
  // passed. Use as ASSERT_NO_FATAL_FAILURE(wait_until(...)).
  void wait_until(const std::string& expression, std::chrono::milliseconds timeout = 60s) {
    const std::string script = "new Promise((resolve) => { const end = Date.now() + " +
                               std::to_string(timeout.count()) + "; const poll = () => { if (" + expression +
                               ") resolve(true); else if (Date.now() > end) resolve(false); else setTimeout(poll, 20) "
                               "}; poll() })";
    auto value = harness_.evaluate(script, timeout + 10s);
    ASSERT_TRUE(value) << value.error().message;
    ASSERT_EQ(*value, Json(true)) << "timed out waiting for " << expression;
  }

  // Polls a condition on the host's side until it holds; false once the bound, far beyond any machine's load, has
  // passed.
  static bool wait_for_host(const std::function<bool()>& condition, std::chrono::milliseconds bound = 60s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  BrowserHarness harness_;
};

}  // namespace nolva::browser_test
