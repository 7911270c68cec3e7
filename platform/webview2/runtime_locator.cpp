#include "platform/webview2/runtime_locator.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "platform/base/ascii_case.hpp"
#include "platform/webview2/browser_version.hpp"

namespace nolva::webview2 {

namespace {

struct ChannelInfo {
  Channel channel;
  std::wstring_view guid;
  std::wstring_view suffix;
};

constexpr std::array<ChannelInfo, 5> kChannels{{
    {Channel::stable, L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L""},
    {Channel::beta, L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L" beta"},
    {Channel::dev, L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L" dev"},
    {Channel::canary, L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L" canary"},
    {Channel::internal, L"{BE59E8FD-089A-411B-A3B0-051D9E417818}", L" internal"},
}};

constexpr std::wstring_view kDllSubpath = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

std::optional<std::wstring> non_empty(std::optional<std::wstring> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// A policy value: Software\Policies\Microsoft\Edge\WebView2\<name>, value named after the application, machine
// before user; the application is named by its user model id, then its file name, then "*" (all applications).
std::optional<std::wstring> policy(const MachineView& machine, std::span<const RegistryRoot> roots,
                                   std::wstring_view name, bool allow_wildcard) {
  const std::wstring key = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\" + std::wstring(name);
  if (std::none_of(roots.begin(), roots.end(),
                   [&](RegistryRoot root) { return machine.registry_key_exists(root, RegistryView::native, key); })) {
    return std::nullopt;
  }
  std::vector<std::wstring> app_ids;
  if (auto id = machine.app_user_model_id(); !id.empty()) app_ids.push_back(std::move(id));
  if (!machine.exe_name.empty()) app_ids.push_back(machine.exe_name);
  if (allow_wildcard) app_ids.emplace_back(L"*");
  for (auto root : roots) {
    for (const auto& app_id : app_ids) {
      if (auto value = non_empty(machine.registry(root, RegistryView::native, key, app_id))) return value;
    }
  }
  return std::nullopt;
}

std::wstring trim(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
  return std::wstring(text);
}

// "0,2": Stable 0, Beta 1, Dev 2, Canary 3; anything else counts as Stable.
unsigned parse_channel_list(std::wstring_view list) {
  unsigned mask = 0;
  while (true) {
    auto comma = list.find(L',');
    auto item = trim(list.substr(0, comma));
    if (item == L"1") {
      mask |= channel_bit(Channel::beta);
    } else if (item == L"2") {
      mask |= channel_bit(Channel::dev);
    } else if (item == L"3") {
      mask |= channel_bit(Channel::canary);
    } else {
      mask |= channel_bit(Channel::stable);
    }
    if (comma == std::wstring_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return mask;
}

std::wstring to_backslashes(std::wstring_view path) {
  std::wstring out(path);
  for (auto& c : out) {
    if (c == L'/') c = L'\\';
  }
  return out;
}

bool is_absolute(std::wstring_view path) {
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') return true;
  return path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && path[2] == L'\\';
}

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Whether an absolute folder lies on another machine: a UNC path (also in its "\\?\UNC\" long form) or a path on
// a drive letter mapped to a network share. Other device and volume paths ("\\?\Volume{...}") are local.
bool on_network(const MachineView& machine, std::wstring_view folder) {
  if (starts_with_ignoring_ascii_case(folder, L"\\\\?\\UNC\\") ||
      starts_with_ignoring_ascii_case(folder, L"\\\\.\\UNC\\")) {
    return true;
  }
  if (folder.starts_with(L"\\\\?\\") || folder.starts_with(L"\\\\.\\")) {
    folder.remove_prefix(4);
  } else if (folder.starts_with(L"\\\\")) {
    return true;
  }
  return folder.size() >= 2 && is_drive_letter(folder[0]) && folder[1] == L':' && machine.remote_drive(folder[0]);
}

std::wstring without_trailing_separators(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring last_component(std::wstring_view path) {
  auto slash = path.find_last_of(L'\\');
  return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

bool new_enough(std::wstring_view version) {
  auto parsed = parse_browser_version(version);
  return parsed && *parsed >= minimum_runtime_version;
}

Expected<RuntimeLocation, LocateFailure> locate_fixed(const MachineView& machine, std::wstring_view requested) {
  auto folder = to_backslashes(requested);
  if (contains_ignoring_ascii_case(folder, L"\\Edge\\Application\\")) return Unexpected(LocateFailure::not_supported);
  if (!is_absolute(folder)) folder = machine.exe_folder + L"\\" + folder;
  folder = without_trailing_separators(std::move(folder));
  // The vendor's fixed-version runtime cannot run from a network location. Refused before the folder is touched,
  // so that an unreachable share costs no wait.
  if (on_network(machine, folder)) return Unexpected(LocateFailure::network_location);
  RuntimeLocation location{folder + std::wstring(kDllSubpath), {}, true};
  if (!machine.file_exists(location.dll_path)) return Unexpected(LocateFailure::not_found);
  // A fixed-version folder is named freely; the version is the module's own. A channel's version folder given
  // here is named after its version, which serves when the module carries none.
  auto version = non_empty(machine.product_version(location.dll_path));
  if (!version || !parse_browser_version(*version)) version = last_component(folder);
  if (!new_enough(*version)) return Unexpected(LocateFailure::not_found);
  location.version = std::move(*version);
  return location;
}

// A channel's installation as its ClientState key names it: EBWebView, the version folder.
std::optional<RuntimeLocation> from_client_state(const MachineView& machine, RegistryRoot root,
                                                 const ChannelInfo& info) {
  const std::wstring key = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" + std::wstring(info.guid);
  auto folder = non_empty(machine.registry(root, RegistryView::wow32, key, L"EBWebView"));
  if (!folder) return std::nullopt;
  auto version_folder = without_trailing_separators(to_backslashes(*folder));
  auto version = last_component(version_folder);
  if (!new_enough(version)) return std::nullopt;
  return RuntimeLocation{version_folder + std::wstring(kDllSubpath), version + std::wstring(info.suffix), false};
}

// A channel's installation as its Clients key names it, the vendor's documented one: pv, the version, and
// location, the folder that holds the version folders. A missing, empty or 0.0.0.0 pv means not installed.
std::optional<RuntimeLocation> from_clients(const MachineView& machine, RegistryRoot root, const ChannelInfo& info) {
  const std::wstring key = L"Software\\Microsoft\\EdgeUpdate\\Clients\\" + std::wstring(info.guid);
  auto version = non_empty(machine.registry(root, RegistryView::wow32, key, L"pv"));
  if (!version) return std::nullopt;
  *version = trim(*version);
  if (!new_enough(*version)) return std::nullopt;  // also 0.0.0.0, and anything that is no version
  auto application = non_empty(machine.registry(root, RegistryView::wow32, key, L"location"));
  if (!application) return std::nullopt;
  const auto version_folder = without_trailing_separators(to_backslashes(*application)) + L"\\" + *version;
  return RuntimeLocation{version_folder + std::wstring(kDllSubpath), *version + std::wstring(info.suffix), false};
}

Expected<RuntimeLocation, LocateFailure> locate_installed(const MachineView& machine, bool least_stable_first,
                                                          unsigned channels) {
  std::vector<ChannelInfo> order(kChannels.begin(), kChannels.end());
  if (least_stable_first) order.assign(kChannels.rbegin(), kChannels.rend());
  constexpr RegistryRoot kRoots[] = {RegistryRoot::local_machine, RegistryRoot::current_user};
  for (const auto& info : order) {
    if ((channels & channel_bit(info.channel)) == 0) continue;
    // The folder the installer records first, then the documented version key; machine-wide installations
    // before the user's own. A value counts only where the module it leads to exists: keys outlive their files.
    for (auto read : {from_client_state, from_clients}) {
      for (auto root : kRoots) {
        auto location = read(machine, root, info);
        if (location && machine.file_exists(location->dll_path)) return std::move(*location);
      }
    }
  }
  return Unexpected(LocateFailure::not_found);
}

}  // namespace

LoaderOverrides read_loader_overrides(const MachineView& machine, ProcessElevation elevation) {
  // The documented overrides, each named by its environment variable and by its policy. As the vendor documents,
  // the variables come first and the policies are consulted only when none of the variables is set: one variable
  // puts every value under the launcher's control. The release-channel preference that ChannelSearchKind
  // replaced is deprecated and read under neither name. An elevated process reads neither the variables nor the
  // user's policies, which a standard user controls; only an administrator can write the machine's.
  LoaderOverrides overrides;
  std::optional<std::wstring> search_kind;
  std::optional<std::wstring> channel_list;
  struct Source {
    std::wstring_view variable;
    std::wstring_view policy_name;
    bool allow_wildcard;  // a data folder shared by every application would mix their profiles: no "*" policy
    std::optional<std::wstring>* value;
  };
  const Source sources[] = {
      {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder", true, &overrides.browser_folder},
      {L"WEBVIEW2_USER_DATA_FOLDER", L"UserDataFolder", false, &overrides.user_data_folder},
      {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"AdditionalBrowserArguments", true, &overrides.additional_arguments},
      {L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"ChannelSearchKind", true, &search_kind},
      {L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels", true, &channel_list},
  };
  const bool elevated = elevation == ProcessElevation::elevated;
  bool any_variable = false;
  if (!elevated) {
    for (const auto& source : sources) {
      *source.value = non_empty(machine.environment(source.variable));
      any_variable = any_variable || source.value->has_value();
    }
  }
  if (!any_variable) {
    constexpr RegistryRoot kEveryRoot[] = {RegistryRoot::local_machine, RegistryRoot::current_user};
    const std::span<const RegistryRoot> roots(kEveryRoot, elevated ? 1 : 2);
    for (const auto& source : sources) {
      *source.value = policy(machine, roots, source.policy_name, source.allow_wildcard);
    }
  }
  overrides.least_stable_first = search_kind && trim(*search_kind) == L"1";
  if (channel_list) overrides.channels = parse_channel_list(*channel_list);
  return overrides;
}

Expected<RuntimeLocation, LocateFailure> locate_runtime(const MachineView& machine, std::wstring_view browser_folder,
                                                        bool least_stable_first, unsigned channels) {
  if (!browser_folder.empty()) return locate_fixed(machine, browser_folder);
  return locate_installed(machine, least_stable_first, channels);
}

std::wstring effective_browser_folder(const LoaderOverrides& overrides, const wchar_t* requested) {
  if (overrides.browser_folder) return *overrides.browser_folder;
  return requested ? std::wstring(requested) : std::wstring();
}

}  // namespace nolva::webview2
