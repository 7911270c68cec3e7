#pragma once

// A web view without a page, for host code run outside a shell. It keeps the scripts the host evaluates in it,
// or drops them where a measurement must leave the page out.

#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/window_shell.hpp"

namespace nolva::testing {

class StandInWebView final : public shell::WebView {
 public:
  enum class Scripts { kept, dropped };

  explicit StandInWebView(std::string label = "main", Scripts scripts = Scripts::kept)
      : StandInWebView(label, label, scripts) {}
  StandInWebView(std::string label, std::string window_label, Scripts scripts = Scripts::kept)
      : label_(std::move(label)), window_label_(std::move(window_label)), keep_(scripts == Scripts::kept) {}

  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] const std::string& window_label() const override { return window_label_; }
  void evaluate_script(std::string script) override {
    if (!keep_) return;
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
  }
  [[nodiscard]] std::vector<std::string> scripts() {
    std::lock_guard lock(mutex_);
    return scripts_;
  }

 private:
  std::string label_;
  std::string window_label_;
  bool keep_;
  std::mutex mutex_;
  std::vector<std::string> scripts_;
};

}  // namespace nolva::testing
