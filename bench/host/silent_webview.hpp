#pragma once

#include <string>

#include "platform/shell/window_shell.hpp"

namespace nolva::bench {

// A web view that drops every script: measurements of the host side leave the page out.
class SilentWebView : public shell::WebView {
 public:
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  void evaluate_script(std::string) override {}

 private:
  std::string label_ = "main";
};

}  // namespace nolva::bench
