/*
 * Moves the main page through its stages and keeps the work that arrives too early. Each
 * transition checks the stage first, so a repeated one changes nothing and reports that by false
 * or an empty list.
 */
#include "platform/chromium/main_page.hpp"

#include <utility>

namespace nolva::chromium {

bool MainPage::attach(std::string target, std::string session) {
  if (stage_ != Stage::unknown) return false;
  target_ = std::move(target);
  session_ = std::move(session);
  stage_ = Stage::configuring;
  return true;
}

std::vector<std::function<void()>> MainPage::confirm() {
  if (stage_ != Stage::configuring) return {};
  stage_ = Stage::ready;
  // The stage is already ready, so returned work that calls when_ready again runs at once instead
  // of being held.
  return std::exchange(held_, {});
}

bool MainPage::leave() {
  if (stage_ == Stage::gone) return false;
  stage_ = Stage::gone;
  held_.clear();
  return true;
}

void MainPage::when_ready(std::function<void()> work) {
  if (stage_ == Stage::unknown || stage_ == Stage::configuring) {
    held_.push_back(std::move(work));
  } else {
    work();  // ready, or gone: the work itself finds out
  }
}

void MainPage::committed(const std::string& url) {
  if (url.empty() || url.starts_with("chrome-error:") || url.starts_with("about:") || url.starts_with("data:")) return;
  shown_address_ = url;
}

}  // namespace nolva::chromium
