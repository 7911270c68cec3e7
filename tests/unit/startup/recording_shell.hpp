#pragma once

// A window shell that records what start-up asks of it and fails where it is told to. It stands in for the
// platform's shell in tests of the hand-over; its loop runs the started callback at once and then ends.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/icon_image.hpp"
#include "config/window_settings.hpp"
#include "platform/shell/window_shell.hpp"
#include "tests/support/stand_in_webview.hpp"

namespace nolva::test {

class RecordingShell final : public shell::WindowShell {
 public:
  std::optional<std::string> run_error;             // run fails with this before its loop starts
  std::optional<std::string> window_error;          // create_window fails with this
  std::optional<std::string> webview_error;         // create_webview fails with this
  bool window_closed_during_creation = false;       // create_webview never completes, as for a closed window
  std::optional<std::string> claim_error;           // claim_data_folder fails with this
  bool data_folder_held_elsewhere = false;          // claim_data_folder finds another run holding the folder
  std::optional<std::string> lost_error;            // the created web view is lost at once with this
  std::function<void(const std::string&)> on_call;  // sees every call as it is recorded

  std::vector<std::string> calls;
  std::vector<shell::WebViewSpec> specs;
  std::vector<const config::IconImage*> icons;

  Expected<void> run(std::function<void(shell::EventLoop&)> on_started) override {
    record("run");
    if (run_error) return fail(*run_error);
    Loop loop(this);
    on_started(loop);
    record("loop ended");
    return {};
  }

  Expected<bool> claim_data_folder(const shell::WebViewSpec& view_spec) override {
    record("claim_data_folder " + view_spec.label);
    if (claim_error) return fail(*claim_error);
    return !data_folder_held_elsewhere;
  }

  Expected<std::shared_ptr<shell::Window>> create_window(const config::WindowSettings& settings,
                                                         const config::IconImage& icon) override {
    record("create_window " + settings.label);
    icons.push_back(&icon);
    if (window_error) return fail(*window_error);
    return std::shared_ptr<shell::Window>(std::make_shared<Window>(this, settings.label));
  }

  void create_webview(shell::Window& window, shell::WebViewSpec view_spec, shell::WebViewCreated on_created) override {
    record("create_webview " + window.label() + " " + view_spec.label);
    specs.push_back(view_spec);
    if (window_closed_during_creation) return;
    if (webview_error) return on_created(fail(*webview_error));
    on_created(std::shared_ptr<shell::WebView>(std::make_shared<testing::StandInWebView>(
        view_spec.label, window.label(), testing::StandInWebView::Scripts::dropped)));
    if (lost_error && view_spec.on_lost) view_spec.on_lost(Error(*lost_error));
  }

 private:
  void record(std::string call) {
    if (on_call) on_call(call);
    calls.push_back(std::move(call));
  }

  struct Loop final : shell::EventLoop {
    explicit Loop(RecordingShell* shell) : shell_(shell) {}
    void post(shell::Task task) override { task(); }
    void spawn(shell::Task task) override { task(); }
    void exit(int code) override { shell_->record("exit " + std::to_string(code)); }
    RecordingShell* shell_;
  };

  class Window final : public shell::Window {
   public:
    Window(RecordingShell* shell, std::string label) : shell_(shell), label_(std::move(label)) {}
    [[nodiscard]] const std::string& label() const override { return label_; }
    void destroy() override { shell_->record("destroy " + label_); }

   private:
    RecordingShell* shell_;
    std::string label_;
  };
};

}  // namespace nolva::test
