#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::chromium {

struct LaunchSettings {
  bool headless = false;
  std::optional<std::string> user_data_dir;
  std::string window_title;
  int width = 1240;
  int height = 860;
  bool no_sandbox = false;  // Chromium refuses to run its sandbox as root
  bool dark = true;
  std::optional<std::string> user_agent;  // absent: the browser's own
};

// The browser's command line after the executable.
[[nodiscard]] std::vector<std::string> launch_arguments(const LaunchSettings& settings);

// WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS split as a command line (blanks separate, double quotes group and are
// dropped), so one variable adds the same switches here as the WebView2 runtime appends on Windows.
[[nodiscard]] std::vector<std::string> split_browser_arguments(std::string_view text);
[[nodiscard]] std::vector<std::string> additional_browser_arguments();

// The bare window Chromium opens in app mode before the first navigation: a data address holding only a title.
[[nodiscard]] std::string title_page_address(std::string_view title);

// The per-user data folder ($XDG_DATA_HOME when it is absolute, else $HOME/.local/share) joined with the
// application identifier. Without either variable the home folder comes from the user database.
[[nodiscard]] Expected<std::string> user_data_dir_for(std::string_view app_identifier,
                                                      std::optional<std::string> xdg_data_home,
                                                      std::optional<std::string> home);
[[nodiscard]] Expected<std::string> default_user_data_dir(std::string_view app_identifier);

}  // namespace nolva::chromium
