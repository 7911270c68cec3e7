#pragma once

// The settings of one window and its web view. Sizes and positions are logical pixels; the window shell scales
// them by the monitor's DPI / 96 when it creates the window. An absent optional means the shell's own behaviour.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/url/url.hpp"

namespace nolva::config {

struct LogicalSize {
  double width = 0;
  double height = 0;

  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;

  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A page of the application's own, addressed by its path on the local page scheme ("index.html").
struct LocalPage {
  std::string path;

  friend bool operator==(const LocalPage&, const LocalPage&) = default;
};

// An external web address (parsed when the record is built) or a page of the application's own.
using StartAddress = std::variant<url::Url, LocalPage>;

enum class Theme { light, dark };
enum class BackgroundThrottling { disabled, suspend, throttle };
enum class ScrollBarStyle { standard, fluent_overlay };
enum class MacTitleBarStyle { visible, transparent, overlay };

// Backdrop materials drawn behind a transparent window (Mica, acrylic, blur, ...), by name.
struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<double> corner_radius;
  std::optional<Rgba> color;

  friend bool operator==(const WindowEffects&, const WindowEffects&) = default;
};

// Settings that only other systems act on; kept so that the record is complete wherever it is built.
struct OtherPlatformWindowSettings {
  MacTitleBarStyle mac_title_bar_style = MacTitleBarStyle::visible;
  std::optional<LogicalPosition> mac_traffic_light_position;
  bool mac_hidden_title = false;
  bool mac_accept_first_mouse = false;
  std::optional<std::string> mac_tabbing_identifier;
  std::optional<std::array<std::uint8_t, 16>> mac_data_store_identifier;
  bool mac_link_preview = true;
  bool ios_input_accessory_view_disabled = false;
  std::optional<std::string> ios_scene_identifier;
  std::optional<std::string> android_activity_name;
  std::optional<std::string> android_created_by_activity_name;

  friend bool operator==(const OtherPlatformWindowSettings&, const OtherPlatformWindowSettings&) = default;
};

struct WindowSettings {
  // Identity and start page.
  std::string label;               // unique; windows and permission grants refer to the window by it
  bool create_at_startup = false;  // created by the shell as soon as the event loop runs
  StartAddress start_address;
  std::string title;  // UTF-8

  // Size and position; width and height are the inner size, without the frame.
  double width = 0;
  double height = 0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  // Keep the window inside its monitor: absent, a plain switch, or a margin to keep free.
  std::optional<std::variant<bool, LogicalSize>> keep_inside_monitor;

  // Window behaviour.
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;  // takes the keyboard focus when created
  bool focusable = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool content_protected = false;  // excluded from screen capture
  bool visible_on_all_workspaces = false;
  std::optional<std::string> parent;  // label of the owner window
  std::optional<std::string> window_class_name;
  std::optional<Theme> theme;  // absent: follow the system
  std::optional<WindowEffects> window_effects;
  std::optional<Rgba> background_color;

  // Web view.
  std::optional<std::string> user_agent;
  bool file_drop_handled_by_host = true;
  std::optional<std::string> additional_browser_arguments;  // replaces the shell's default arguments
  bool private_browsing = false;
  std::optional<std::string> proxy_address;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool secure_local_scheme = false;  // local pages under https instead of http
  std::optional<bool> devtools;
  std::optional<BackgroundThrottling> background_throttling;
  bool scripts_disabled = false;
  std::optional<std::string> data_directory;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;
  bool general_autofill = true;

  OtherPlatformWindowSettings other_platforms;

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

}  // namespace nolva::config
