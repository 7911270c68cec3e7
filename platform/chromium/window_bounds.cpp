/*
 * Sizes the browser window over the DevTools connection, then emits its later moves and resizes.
 * find_window stores the window id that the other steps depend on, so its reply has to arrive
 * before the measurement that fit_to_content asks for; otherwise nothing is fitted and no polling
 * begins. Once the fit is answered, poll keeps rescheduling itself until stop or a closed
 * connection ends it.
 */
#include "platform/chromium/window_bounds.hpp"

#include <algorithm>

namespace nolva::chromium {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(250);
}  // namespace

WindowBounds::WindowBounds(PollEventLoop& loop, DevToolsConnection& connection, int width, int height, Emit emit)
    : loop_(loop), connection_(connection), width_(width), height_(height), emit_(std::move(emit)) {}

WindowBounds::~WindowBounds() { stop(); }

void WindowBounds::stop() {
  stopped_ = true;
  // Zeroing the id lets the destructor run this again without a second cancel.
  if (timer_) loop_.cancel(std::exchange(timer_, 0));
}

void WindowBounds::find_window(const std::string& main_target) {
  connection_.send("Browser.getWindowForTarget", {{"targetId", main_target}}, {}, [this](Expected<Json> reply) {
    if (!reply || !reply->contains("windowId")) return;
    window_id_ = (*reply)["windowId"].get<int>();
    connection_.send(
        "Browser.setWindowBounds",
        {{"windowId", *window_id_}, {"bounds", {{"width", width_}, {"height", height_}, {"windowState", "normal"}}}});
  });
}

// Chromium sizes the whole window, its own title bar included; the web view's size is the page's viewport.
void WindowBounds::fit_to_content(const Evaluate& evaluate) {
  const std::string measure =
      "[outerWidth - innerWidth, outerHeight - innerHeight, screen.availLeft, screen.availTop, "
      "screen.availWidth, screen.availHeight]";
  evaluate(measure, [this](Expected<Json> value) {
    if (!value || !value->is_array() || value->size() != 6 || !window_id_) return;
    const auto number = [&](std::size_t i) { return (*value)[i].is_number() ? (*value)[i].get<int>() : 0; };
    frame_width_ = std::clamp(number(0), 0, 200);
    frame_height_ = std::clamp(number(1), 0, 200);
    const int width = width_ + frame_width_;
    const int height = height_ + frame_height_;
    Json bounds = {{"width", width}, {"height", height}};
    // Without a usable screen size the position is left out and only the size changes. Example: a
    // screen 1920 wide starting at 0 and a window of 1016 give left = (1920 - 1016) / 2 = 452.
    if (number(4) > 0 && number(5) > 0) {
      bounds["left"] = number(2) + (number(4) - width) / 2;
      bounds["top"] = number(3) + (number(5) - height) / 2;
    }
    connection_.send("Browser.setWindowBounds", {{"windowId", *window_id_}, {"bounds", bounds}}, {},
                     [this](Expected<Json>) { poll(); });
  });
}

void WindowBounds::poll() {
  timer_ = 0;
  if (stopped_ || !window_id_ || connection_.closed()) return;
  connection_.send("Browser.getWindowBounds", {{"windowId", *window_id_}}, {}, [this](Expected<Json> reply) {
    if (stopped_) return;
    if (reply && reply->contains("bounds")) {
      const auto& bounds = (*reply)["bounds"];
      // The first reply only sets the baseline, so the fit itself is not emitted as a change.
      if (last_bounds_) {
        const auto changed = [&](const char* key) { return bounds.value(key, 0) != last_bounds_->value(key, 0); };
        if (changed("left") || changed("top")) {
          emit_("host://move", {{"x", bounds.value("left", 0)}, {"y", bounds.value("top", 0)}});
        }
        if (changed("width") || changed("height")) {
          // The frame comes off again: a window of 1016 with a frame of 16 reports 1000.
          emit_("host://resize", {{"width", bounds.value("width", 0) - frame_width_},
                                  {"height", bounds.value("height", 0) - frame_height_}});
        }
      }
      last_bounds_ = bounds;
    }
    // Armed only after a reply, even a failed one, so slow replies delay polling instead of piling
    // up requests.
    timer_ = loop_.after(kPollInterval, [this] { poll(); });
  });
}

}  // namespace nolva::chromium
