#pragma once

// Settings the build and the packaging tools use. The running program reads only the front-end source (it makes
// the addresses of the application's own pages resolve against the local page scheme).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/window_settings.hpp"
#include "platform/url/url.hpp"

namespace nolva::config {

// The folder, relative to the configuration, whose files the build embeds as the asset table.
inline constexpr std::string_view kFrontEndFolder = "../ui";

// A folder whose files became the embedded asset table.
struct FrontEndFolder {
  std::string path;
};

using FrontEndSource = std::variant<FrontEndFolder, url::Url>;

struct BuildSettings {
  FrontEndSource front_end_source;
  std::optional<url::Url> development_server;
  std::optional<std::string> before_development_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_packaging_command;
  std::optional<std::vector<std::string>> extra_features;
  bool prune_unused_commands = false;
  std::optional<std::vector<std::string>> extra_watched_folders;
};

struct DiskImageLayout {
  LogicalSize window_size;
  LogicalPosition application_position;
  LogicalPosition applications_folder_position;
};

struct PackagingSettings {
  std::vector<std::string> icon_files;  // in order
  std::string linux_package_release;
  std::string macos_minimum_system_version;
  DiskImageLayout macos_disk_image;
  std::string ios_minimum_system_version;
  std::uint32_t android_minimum_sdk = 0;
};

}  // namespace nolva::config
