/*
 * Builds the browser's switches and the path of its per-user data folder as plain strings; no
 * process is started and no folder created. launch_arguments turns the settings into switches and,
 * with a window, ends on the address from title_page_address. The two functions that read the
 * environment only gather values and pass them to split_browser_arguments and user_data_dir_for,
 * which depend on nothing but their parameters.
 */
#include "platform/chromium/launch_arguments.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace nolva::chromium {

std::vector<std::string> launch_arguments(const LaunchSettings& settings) {
  std::vector<std::string> args{
      "--remote-debugging-pipe",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
      // Media may play without a user gesture, as in the product's web view.
      "--autoplay-policy=no-user-gesture-required",
      // Neither pinch zoom nor back and forward swipes, as the product's web view settings ask.
      "--disable-pinch",
      "--overscroll-history-navigation=0",
  };
  if (settings.user_data_dir) args.push_back("--user-data-dir=" + *settings.user_data_dir);
  if (settings.user_agent) args.push_back("--user-agent=" + *settings.user_agent);
  if (settings.no_sandbox) args.emplace_back("--no-sandbox");
  if (settings.headless) {
    args.emplace_back("--headless");
    args.push_back("--window-size=" + std::to_string(settings.width) + "," + std::to_string(settings.height));
    args.emplace_back("about:blank");
  } else {
    if (settings.dark) args.emplace_back("--force-dark-mode");  // the browser's own frame and UI
    // Quiets the warning bar that --no-sandbox would otherwise put over the page.
    args.emplace_back("--test-type");
    args.push_back("--window-size=" + std::to_string(settings.width) + "," + std::to_string(settings.height));
    // App mode with a page of its own gives a bare window; about:blank would bring tabs and an address bar.
    args.push_back("--app=" + title_page_address(settings.window_title));
  }
  return args;
}

std::vector<std::string> split_browser_arguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  // Kept apart from the text so that a pair of quotes with nothing between them still yields an
  // empty argument, while a run of blanks yields none. For example, --a="x y" followed by two
  // blanks and --b gives "--a=x y" and "--b".
  bool in_argument = false;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_argument = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (in_argument) arguments.push_back(std::move(current));
      // The move leaves the string in an unspecified state, so it is cleared before the next
      // argument is collected.
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
  }
  // The last argument has no blank after it to end it. An unclosed quote runs to the end of the
  // text and is kept here too.
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

std::vector<std::string> additional_browser_arguments() {
  const char* value = std::getenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS");
  return value ? split_browser_arguments(value) : std::vector<std::string>{};
}

std::string title_page_address(std::string_view title) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  // Read as unsigned so that bytes above 127 give an index from 0 to 15 into kHex; a negative char
  // would not. Each byte of a UTF-8 character is escaped by itself: C3 A9 becomes %C3%A9.
  for (const unsigned char c : title) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  return "data:text/html;charset=utf-8,%3Ctitle%3E" + escaped + "%3C%2Ftitle%3E";
}

Expected<std::string> user_data_dir_for(std::string_view app_identifier, std::optional<std::string> xdg_data_home,
                                        std::optional<std::string> home) {
  // The identifier must stay a single path component, because a slash or ".." would lead to
  // another folder than one directly under the base.
  if (app_identifier.empty() || app_identifier == "." || app_identifier == ".." ||
      app_identifier.find('/') != std::string_view::npos) {
    return fail("the application identifier \"" + std::string(app_identifier) + "\" cannot name a folder");
  }
  std::string base;
  // A relative or empty XDG_DATA_HOME is passed over as if it were unset, and HOME is tried next.
  if (xdg_data_home && !xdg_data_home->empty() && xdg_data_home->front() == '/') {
    base = *xdg_data_home;
  } else if (home && !home->empty() && home->front() == '/') {
    base = *home + "/.local/share";
  } else {
    return fail("the per-user data folder is unknown: neither XDG_DATA_HOME nor HOME is an absolute path");
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + std::string(app_identifier);
}

Expected<std::string> default_user_data_dir(std::string_view app_identifier) {
  auto from_environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  auto home = from_environment("HOME");
  // Only a missing or empty HOME is looked up in the user database. A relative one is kept, and
  // user_data_dir_for fails on it unless XDG_DATA_HOME is absolute.
  if (!home || home->empty()) {
    passwd entry{};
    passwd* found = nullptr;
    std::string buffer(16384, '\0');
    // getpwuid_r also returns 0 when the user has no entry, so found must be checked. The folder
    // name points into buffer and is copied while that still exists.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
      home = std::string(found->pw_dir);
    }
  }
  return user_data_dir_for(app_identifier, from_environment("XDG_DATA_HOME"), home);
}

}  // namespace nolva::chromium
