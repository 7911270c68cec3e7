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

  friend bool operator==(const FrontEndFolder&, const FrontEndFolder&) = default;
};

using FrontEndSource = std::variant<FrontEndFolder, url::Url>;

struct BuildSettings {
  FrontEndSource front_end_source = FrontEndFolder{std::string(kFrontEndFolder)};
  std::optional<url::Url> development_server;
  std::optional<std::string> before_development_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_packaging_command;
  std::optional<std::vector<std::string>> extra_features;
  bool prune_unused_commands = false;
  std::optional<std::vector<std::string>> extra_watched_folders;

  friend bool operator==(const BuildSettings&, const BuildSettings&) = default;
};

struct DiskImageLayout {
  LogicalSize window_size;
  LogicalPosition application_position;
  LogicalPosition applications_folder_position;

  friend bool operator==(const DiskImageLayout&, const DiskImageLayout&) = default;
};

// The product's packaging layout, as its defaults: nothing of this build reads it (the installers have their own
// inputs), so the record holds it only as these values, which the unused-settings guard then keeps.
struct PackagingSettings {
  std::vector<std::string> icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                         "icons/icon.icns", "icons/icon.ico"};  // in order
  std::string linux_package_release = "1";
  std::string macos_minimum_system_version = "10.13";
  DiskImageLayout macos_disk_image{
      .window_size = {660, 400}, .application_position = {180, 170}, .applications_folder_position = {480, 170}};
  std::string ios_minimum_system_version = "14.0";
  std::uint32_t android_minimum_sdk = 24;

  friend bool operator==(const PackagingSettings&, const PackagingSettings&) = default;
};

}  // namespace nolva::config
