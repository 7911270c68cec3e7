/*
 * Gives the host tests a web view that runs nothing and answers with one label for both itself and
 * its window.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/window_shell.hpp"

namespace nolva::host::testing {

// A web view stand-in that keeps the scripts the host evaluates in it.
class RecordingWebView : public shell::WebView {
 public:
  explicit RecordingWebView(std::string label = "main") : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  void evaluate_script(std::string script) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
  }
  // Returns a copy made under the lock, so a caller can inspect it while other threads go on
  // evaluating scripts.
  std::vector<std::string> scripts() {
    std::lock_guard lock(mutex_);
    return scripts_;
  }

 private:
  std::string label_;
  // Guards `scripts_` on both the writing and the reading side.
  std::mutex mutex_;
  std::vector<std::string> scripts_;
};

}  // namespace nolva::host::testing
