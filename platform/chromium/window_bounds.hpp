#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/chromium/devtools_connection.hpp"
#include "platform/chromium/event_loop.hpp"

namespace nolva::chromium {

// Chromium's window around the main page: its size at start, its fit to the page once the page has loaded, the
// move and resize reports (the protocol has no events for them, so the bounds are polled).
class WindowBounds {
 public:
  using Emit = std::function<void(const std::string& name, const Json& payload)>;
  using Evaluate = std::function<void(std::string script, std::function<void(Expected<Json>)> on_result)>;

  WindowBounds(PollEventLoop& loop, DevToolsConnection& connection, int width, int height, Emit emit);
  ~WindowBounds();
  WindowBounds(const WindowBounds&) = delete;
  WindowBounds& operator=(const WindowBounds&) = delete;

  // Finds the window of the main page and gives it the configured size.
  void find_window(const std::string& main_target);
  // Measures Chromium's own frame in the page, grows the window by it, centres it, then starts the reports.
  void fit_to_content(const Evaluate& evaluate);
  void stop();

 private:
  void poll();

  PollEventLoop& loop_;
  DevToolsConnection& connection_;
  int width_;
  int height_;
  Emit emit_;
  bool stopped_ = false;
  std::optional<int> window_id_;
  int frame_width_ = 0;  // window size minus the page's viewport: Chromium's own frame
  int frame_height_ = 0;
  std::optional<Json> last_bounds_;
  std::uint64_t timer_ = 0;
};

}  // namespace nolva::chromium
