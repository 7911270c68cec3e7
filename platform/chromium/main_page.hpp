#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nolva::chromium {

// The browser's main page as the session sees it: one stage that moves only forward, and the work held until
// the page is ready for it. Every change of stage happens in one of the three transitions below.
class MainPage {
 public:
  enum class Stage {
    unknown,      // no page target attached yet
    configuring,  // attached and paused; scripts, bindings and settings are on their way
    ready,        // the renderer has confirmed them: held work runs, new work runs at once
    gone,         // closed by the page or the user, or the browser has gone
  };

  // unknown -> configuring. False when a main page is already known (any other page is a new one).
  bool attach(std::string target, std::string session);
  // configuring -> ready; returns the work held so far, in order, for the caller to run.
  std::vector<std::function<void()>> confirm();
  // -> gone, once; false when it had already gone.
  bool leave();

  // Runs work now when the page is ready, holds it while it is being configured or not yet known. Work held
  // when the page goes is dropped with it.
  void when_ready(std::function<void()> work);

  [[nodiscard]] Stage stage() const noexcept { return stage_; }
  [[nodiscard]] bool ready() const noexcept { return stage_ == Stage::ready; }
  [[nodiscard]] bool gone() const noexcept { return stage_ == Stage::gone; }
  [[nodiscard]] bool known() const noexcept { return !session_.empty(); }
  [[nodiscard]] const std::string& target() const noexcept { return target_; }
  [[nodiscard]] const std::string& session() const noexcept { return session_; }
  [[nodiscard]] bool is_session(const std::string& session) const { return known() && session == session_; }
  [[nodiscard]] bool is_target(const std::string& target) const { return !target_.empty() && target == target_; }

  // The start navigation is sent once, when the page is known and interception is on.
  [[nodiscard]] bool may_navigate(bool interception_on) const noexcept {
    return !navigated_ && interception_on && known() && !gone();
  }
  void navigated() noexcept { navigated_ = true; }
  // True the first time only.
  bool first_load() noexcept { return !std::exchange(loaded_once_, true); }

  // The last document the main frame committed, error pages aside: what a reload after a crash goes back to.
  void committed(const std::string& url);
  [[nodiscard]] const std::string& shown_address() const noexcept { return shown_address_; }

 private:
  Stage stage_ = Stage::unknown;
  std::string target_;
  std::string session_;
  bool navigated_ = false;
  bool loaded_once_ = false;
  std::string shown_address_;
  std::vector<std::function<void()>> held_;
};

}  // namespace nolva::chromium
