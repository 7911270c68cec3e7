#include "platform/webview2/runtime_locator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "platform/webview2/browser_version.hpp"

namespace nolva::webview2 {
namespace {

// A made-up machine: environment, registry and files as plain tables.
struct FakeMachine {
  std::map<std::wstring, std::wstring> environment;
  std::map<std::tuple<RegistryRoot, RegistryView, std::wstring, std::wstring>, std::wstring> registry;
  std::set<std::wstring> files;
  std::map<std::wstring, std::wstring> versions;
  std::wstring app_user_model_id;
  mutable int app_user_model_id_reads = 0;

  MachineView view() const {
    MachineView machine;
    machine.environment = [this](std::wstring_view name) -> std::optional<std::wstring> {
      auto it = environment.find(std::wstring(name));
      return it == environment.end() ? std::nullopt : std::optional(it->second);
    };
    machine.registry = [this](RegistryRoot root, RegistryView view, std::wstring_view key,
                              std::wstring_view value) -> std::optional<std::wstring> {
      auto it = registry.find({root, view, std::wstring(key), std::wstring(value)});
      return it == registry.end() ? std::nullopt : std::optional(it->second);
    };
    machine.registry_key_exists = [this](RegistryRoot root, RegistryView view, std::wstring_view key) {
      return std::any_of(registry.begin(), registry.end(), [&](const auto& entry) {
        return std::get<0>(entry.first) == root && std::get<1>(entry.first) == view && std::get<2>(entry.first) == key;
      });
    };
    machine.app_user_model_id = [this] {
      ++app_user_model_id_reads;
      return app_user_model_id;
    };
    machine.file_exists = [this](const std::wstring& path) { return files.contains(path); };
    machine.product_version = [this](const std::wstring& path) -> std::optional<std::wstring> {
      auto it = versions.find(path);
      return it == versions.end() ? std::nullopt : std::optional(it->second);
    };
    machine.exe_folder = L"C:\\Apps\\Nolva";
    machine.exe_name = L"nolva.exe";
    return machine;
  }

  void install(RegistryRoot root, std::wstring_view guid, const std::wstring& folder) {
    registry[{root, RegistryView::wow32, L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" + std::wstring(guid),
              L"EBWebView"}] = folder;
    files.insert(folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  }
};

constexpr std::wstring_view kStable = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr std::wstring_view kBeta = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr std::wstring_view kCanary = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
const std::wstring kMachineStable = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.144";
const std::wstring kUserBeta = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\121.0.2277.4";
const std::wstring kUserCanary = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge SxS\\Application\\123.0.2400.1";

TEST(BrowserVersion, ParsesFourNumbersAndIgnoresTheChannel) {
  EXPECT_EQ(parse_browser_version(L"120.0.2210.144")->parts, (std::array<std::uint32_t, 4>{120, 0, 2210, 144}));
  EXPECT_EQ(parse_browser_version(L"121.0.2277.4 beta")->parts, (std::array<std::uint32_t, 4>{121, 0, 2277, 4}));
  for (const wchar_t* bad : {L"", L"1.2.3", L"1.2.3.4.5", L"1..2.3", L"a.b.c.d", L"1.2.3.4x", L"4294967296.0.0.0"}) {
    EXPECT_FALSE(parse_browser_version(bad));
  }
  EXPECT_LT(*parse_browser_version(L"86.0.615.99"), minimum_runtime_version);
  EXPECT_EQ(*parse_browser_version(L"86.0.616.0"), minimum_runtime_version);
}

TEST(RuntimeLocator, NothingInstalledIsNotFound) {
  FakeMachine machine;
  auto found = locate_runtime(machine.view(), L"");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), LocateFailure::not_found);
}

TEST(RuntimeLocator, StableBeforePreReleaseAndMachineBeforeUser) {
  FakeMachine machine;
  machine.install(RegistryRoot::current_user, kBeta, kUserBeta);
  machine.install(RegistryRoot::current_user, kStable, L"C:\\Users\\u\\EdgeWebView\\Application\\119.0.1.2");
  machine.install(RegistryRoot::local_machine, kStable, kMachineStable);
  auto found = locate_runtime(machine.view(), L"");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->dll_path, kMachineStable + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  EXPECT_EQ(found->version, L"120.0.2210.144");
  EXPECT_FALSE(found->fixed_version);
}

TEST(RuntimeLocator, PreReleaseChannelCarriesItsNameAndOrderCanBeReversed) {
  FakeMachine machine;
  machine.install(RegistryRoot::current_user, kBeta, kUserBeta);
  machine.install(RegistryRoot::current_user, kCanary, kUserCanary);
  EXPECT_EQ(locate_runtime(machine.view(), L"")->version, L"121.0.2277.4 beta");
  EXPECT_EQ(locate_runtime(machine.view(), L"", true)->version, L"123.0.2400.1 canary");
  EXPECT_EQ(locate_runtime(machine.view(), L"", false, channel_bit(Channel::canary))->version, L"123.0.2400.1 canary");
}

TEST(RuntimeLocator, SkipsTooOldMissingAndUnparsableInstallations) {
  FakeMachine machine;
  machine.install(RegistryRoot::local_machine, kStable, L"C:\\EdgeWebView\\Application\\85.0.564.0");
  machine.install(RegistryRoot::current_user, kStable, L"C:\\EdgeWebView\\Application\\latest");
  machine.registry[{RegistryRoot::local_machine, RegistryView::wow32,
                    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" + std::wstring(kBeta), L"EBWebView"}] =
      L"C:\\Gone\\Application\\121.0.0.0";
  EXPECT_FALSE(locate_runtime(machine.view(), L""));
}

TEST(RuntimeLocator, FixedVersionFolderAbsoluteOrBesideTheExecutable) {
  FakeMachine machine;
  const std::wstring dll = L"C:\\Apps\\Nolva\\runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  machine.files.insert(dll);
  machine.versions[dll] = L"138.0.3351.48";
  for (const wchar_t* folder : {L"runtime", L"runtime\\", L"C:\\Apps\\Nolva\\runtime", L"C:/Apps/Nolva/runtime/"}) {
    auto found = locate_runtime(machine.view(), folder);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->dll_path, dll);
    EXPECT_EQ(found->version, L"138.0.3351.48");
    EXPECT_TRUE(found->fixed_version);
  }
  EXPECT_EQ(locate_runtime(machine.view(), L"C:\\elsewhere").error(), LocateFailure::not_found);
  EXPECT_EQ(locate_runtime(machine.view(), L"C:\\Program Files\\Microsoft\\Edge\\Application\\120.0.1.1").error(),
            LocateFailure::not_supported);
}

TEST(RuntimeLocator, FixedVersionWithoutVersionResourceUsesItsFolderName) {
  FakeMachine machine;
  const std::wstring folder = L"D:\\Edge Beta\\Application\\121.0.2277.4";
  machine.files.insert(folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  EXPECT_EQ(locate_runtime(machine.view(), folder)->version, L"121.0.2277.4");
  machine.files.insert(L"D:\\Unnamed\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  EXPECT_FALSE(locate_runtime(machine.view(), L"D:\\Unnamed"));
}

TEST(LoaderOverrides, EnvironmentWinsOverPolicyForEachValueOnItsOwn) {
  FakeMachine machine;
  const std::wstring policies = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";
  machine.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"C:\\from-env";
  machine.registry[{RegistryRoot::local_machine, RegistryView::native, policies + L"BrowserExecutableFolder",
                    L"nolva.exe"}] = L"C:\\from-policy";
  machine.registry[{RegistryRoot::current_user, RegistryView::native, policies + L"AdditionalBrowserArguments", L"*"}] =
      L"--lang=de";
  machine.registry[{RegistryRoot::current_user, RegistryView::native, policies + L"UserDataFolder", L"*"}] =
      L"C:\\shared-by-all";
  auto overrides = read_loader_overrides(machine.view());
  EXPECT_EQ(overrides.browser_folder, L"C:\\from-env");
  EXPECT_EQ(overrides.additional_arguments, L"--lang=de");
  EXPECT_FALSE(overrides.user_data_folder) << "no all-applications policy for the data folder";

  machine.registry[{RegistryRoot::current_user, RegistryView::native, policies + L"UserDataFolder", L"nolva.exe"}] =
      L"C:\\data";
  machine.registry[{RegistryRoot::local_machine, RegistryView::native, policies + L"UserDataFolder", L"nolva.exe"}] =
      L"C:\\machine-data";
  EXPECT_EQ(read_loader_overrides(machine.view()).user_data_folder, L"C:\\machine-data");
  machine.environment[L"WEBVIEW2_USER_DATA_FOLDER"] = L"C:\\env-data";
  EXPECT_EQ(read_loader_overrides(machine.view()).user_data_folder, L"C:\\env-data");
}

TEST(LoaderOverrides, UserModelIdNamesTheApplicationFirstAndIsReadOnlyUnderAPolicyKey) {
  FakeMachine machine;
  machine.app_user_model_id = L"Quillmere.Nolva";
  (void)read_loader_overrides(machine.view());
  EXPECT_EQ(machine.app_user_model_id_reads, 0) << "no policy key, so the shell library need not be loaded";

  const std::wstring key = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";
  machine.registry[{RegistryRoot::current_user, RegistryView::native, key, L"nolva.exe"}] = L"C:\\by-name";
  EXPECT_EQ(read_loader_overrides(machine.view()).browser_folder, L"C:\\by-name");
  machine.registry[{RegistryRoot::current_user, RegistryView::native, key, L"Quillmere.Nolva"}] = L"C:\\by-id";
  EXPECT_EQ(read_loader_overrides(machine.view()).browser_folder, L"C:\\by-id");
  EXPECT_GT(machine.app_user_model_id_reads, 0);
}

TEST(LoaderOverrides, ChannelSearchOrderAndChannelList) {
  struct Case {
    std::map<std::wstring, std::wstring> environment;
    bool least_stable_first;
    unsigned channels;
  };
  const Case cases[] = {
      {{}, false, all_channels},
      {{{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}}, true, all_channels},
      {{{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"}}, false, all_channels},
      {{{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1"}}, true, all_channels},
      {{{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"0"}, {L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}}, false, all_channels},
      {{{L"WEBVIEW2_RELEASE_CHANNELS", L"0,2"}}, false, channel_bit(Channel::stable) | channel_bit(Channel::dev)},
      {{{L"WEBVIEW2_RELEASE_CHANNELS", L" 3 ,x"}}, false, channel_bit(Channel::canary) | channel_bit(Channel::stable)},
  };
  for (const auto& c : cases) {
    FakeMachine machine;
    machine.environment = c.environment;
    auto overrides = read_loader_overrides(machine.view());
    EXPECT_EQ(overrides.least_stable_first, c.least_stable_first);
    EXPECT_EQ(overrides.channels, c.channels);
  }
}

TEST(LoaderOverrides, EmptyVariableCountsAsAbsentAndCallerFolderIsKept) {
  FakeMachine machine;
  machine.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"";
  auto overrides = read_loader_overrides(machine.view());
  EXPECT_FALSE(overrides.browser_folder);
  EXPECT_EQ(effective_browser_folder(overrides, L"C:\\mine"), L"C:\\mine");
  EXPECT_EQ(effective_browser_folder(overrides, nullptr), L"");
  overrides.browser_folder = L"C:\\override";
  EXPECT_EQ(effective_browser_folder(overrides, L"C:\\mine"), L"C:\\override");
}

}  // namespace
}  // namespace nolva::webview2
