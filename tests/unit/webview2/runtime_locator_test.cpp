/*
 * Tests the search for a WebView2 runtime and the reading of its overrides without touching the
 * real system. FakeMachine holds the environment, registry and files as tables, and its view()
 * wraps them in the callbacks that locate_runtime and read_loader_overrides work with. The tests
 * fill the tables, ask for a result and compare it with the expected path, version, failure or set
 * of overrides. Some also look at what the code asked for, since a network path must not be
 * touched and the application's id is to be read only if needed.
 */
#include "platform/webview2/runtime_locator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "platform/webview2/browser_version.hpp"

namespace nolva::webview2 {
namespace {

// A made-up machine: environment, registry and files as plain tables.
struct FakeMachine {
  std::map<std::wstring, std::wstring> environment;
  // Addressed by root, view, key path and value name together, so the same key in the other
  // registry view counts as a different place.
  std::map<std::tuple<RegistryRoot, RegistryView, std::wstring, std::wstring>, std::wstring> registry;
  // Paths are compared exactly, including case and slashes. A lookup therefore succeeds only if
  // the locator has brought the path into this form first.
  std::set<std::wstring> files;
  // Product versions by module path. A module listed in files but not here stands for one without
  // a version resource.
  std::map<std::wstring, std::wstring> versions;
  std::set<wchar_t> remote_drives;  // upper-case letters of mapped network drives
  std::wstring exe_folder = L"C:\\Apps\\Nolva";
  std::wstring app_user_model_id;
  // Both records are mutable because view() is const and its callbacks write to them.
  mutable int app_user_model_id_reads = 0;
  mutable std::vector<std::wstring> files_asked;

  // The callbacks point back to this object, so it must outlive the view, and they see later
  // changes to the tables. The executable's folder is copied instead: a change to it needs a new
  // view.
  MachineView view() const {
    MachineView machine;
    machine.environment = [this](std::wstring_view name) -> std::optional<std::wstring> {
      auto it = environment.find(std::wstring(name));
      // An empty value is returned as it is, and nullopt means that there is none. Treating both
      // alike is left to the code under test.
      return it == environment.end() ? std::nullopt : std::optional(it->second);
    };
    machine.registry = [this](RegistryRoot root, RegistryView view, std::wstring_view key,
                              std::wstring_view value) -> std::optional<std::wstring> {
      auto it = registry.find({root, view, std::wstring(key), std::wstring(value)});
      return it == registry.end() ? std::nullopt : std::optional(it->second);
    };
    // The table stores values and not keys, so a key exists here once it holds at least one value.
    // Its parent keys do not count as existing.
    machine.registry_key_exists = [this](RegistryRoot root, RegistryView view, std::wstring_view key) {
      return std::any_of(registry.begin(), registry.end(), [&](const auto& entry) {
        return std::get<0>(entry.first) == root && std::get<1>(entry.first) == view && std::get<2>(entry.first) == key;
      });
    };
    machine.app_user_model_id = [this] {
      ++app_user_model_id_reads;
      return app_user_model_id;
    };
    machine.file_exists = [this](const std::wstring& path) {
      // Noted before the answer is given, so that questions about missing files are recorded too.
      files_asked.push_back(path);
      return files.contains(path);
    };
    machine.remote_drive = [this](wchar_t letter) {
      // The table has upper-case letters, and subtracting 32 turns 'n' (110) into 'N' (78). Other
      // characters pass unchanged.
      return remote_drives.contains(letter >= L'a' && letter <= L'z' ? static_cast<wchar_t>(letter - 32) : letter);
    };
    machine.product_version = [this](const std::wstring& path) -> std::optional<std::wstring> {
      auto it = versions.find(path);
      return it == versions.end() ? std::nullopt : std::optional(it->second);
    };
    machine.exe_folder = exe_folder;
    machine.exe_name = L"nolva.exe";
    return machine;
  }

  // Registers a channel the way ClientState does, in the 32-bit view, and puts the module below
  // the folder. No product version is entered, so the version has to be read from the folder's
  // last part.
  void install(RegistryRoot root, std::wstring_view guid, const std::wstring& folder) {
    registry[{root, RegistryView::wow32, L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" + std::wstring(guid),
              L"EBWebView"}] = folder;
    files.insert(folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  }
};

// Cuts each character down to a char, which is enough for the plain ASCII paths of these tests.
std::string narrow_for_test(const std::wstring& text) { return std::string(text.begin(), text.end()); }

constexpr std::wstring_view kStable = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr std::wstring_view kBeta = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr std::wstring_view kCanary = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
// The folders end in their version, which the tests expect back, with a channel name added for the
// pre-release ones.
const std::wstring kMachineStable = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\130.0.2849.80";
const std::wstring kUserBeta = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\131.0.2903.9";
const std::wstring kUserCanary = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge SxS\\Application\\132.0.2917.0";

TEST(BrowserVersion, ParsesFourNumbersAndIgnoresTheChannel) {
  EXPECT_EQ(parse_browser_version(L"120.0.2210.144")->parts, (std::array<std::uint32_t, 4>{120, 0, 2210, 144}));
  EXPECT_EQ(parse_browser_version(L"121.0.2277.4 beta")->parts, (std::array<std::uint32_t, 4>{121, 0, 2277, 4}));
  // The refused forms are too few or too many numbers, an empty part, letters, text attached
  // without a space, and 4294967296, which is one more than 32 bits can hold.
  for (const wchar_t* bad : {L"", L"1.2.3", L"1.2.3.4.5", L"1..2.3", L"a.b.c.d", L"1.2.3.4x", L"4294967296.0.0.0"}) {
    EXPECT_FALSE(parse_browser_version(bad));
  }
  // The two neighbours show that the minimum itself is still allowed.
  EXPECT_LT(*parse_browser_version(L"123.0.2420.46"), minimum_runtime_version);
  EXPECT_EQ(*parse_browser_version(L"123.0.2420.47"), minimum_runtime_version);
}

TEST(RuntimeLocator, NothingInstalledIsNotFound) {
  FakeMachine machine;
  auto found = locate_runtime(machine.view(), L"");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), LocateFailure::not_found);
}

TEST(RuntimeLocator, StableBeforePreReleaseAndMachineBeforeUser) {
  FakeMachine machine;
  // Versions are chosen against the expected order: the user's beta is 131, the user's stable 129
  // and the machine's stable 130. Choosing the newest would give the beta, so 130 proves that
  // channel and then root decide.
  machine.install(RegistryRoot::current_user, kBeta, kUserBeta);
  machine.install(RegistryRoot::current_user, kStable, L"C:\\Users\\u\\EdgeWebView\\Application\\129.0.2792.65");
  machine.install(RegistryRoot::local_machine, kStable, kMachineStable);
  auto found = locate_runtime(machine.view(), L"");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->dll_path, kMachineStable + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  EXPECT_EQ(found->version, L"130.0.2849.80");
  EXPECT_FALSE(found->fixed_version);
}

TEST(RuntimeLocator, PreReleaseChannelCarriesItsNameAndOrderCanBeReversed) {
  FakeMachine machine;
  machine.install(RegistryRoot::current_user, kBeta, kUserBeta);
  machine.install(RegistryRoot::current_user, kCanary, kUserCanary);
  EXPECT_EQ(locate_runtime(machine.view(), L"")->version, L"131.0.2903.9 beta");
  // The third argument turns the order round, so the least stable channel comes first.
  EXPECT_EQ(locate_runtime(machine.view(), L"", true)->version, L"132.0.2917.0 canary");
  // With the default order the beta would win. The mask leaves the canary as the sole channel
  // looked at.
  EXPECT_EQ(locate_runtime(machine.view(), L"", false, channel_bit(Channel::canary))->version, L"132.0.2917.0 canary");
}

TEST(RuntimeLocator, SkipsTooOldMissingAndUnparsableInstallations) {
  FakeMachine machine;
  // Each unusable installation sits under its own pair of root and channel, so none overwrites
  // another and the search has to pass over all four.
  machine.install(RegistryRoot::local_machine, kStable, L"C:\\EdgeWebView\\Application\\85.0.564.0");
  // Older than the program's interfaces need, though the vendor's loader would take it.
  machine.install(RegistryRoot::local_machine, kCanary, L"C:\\EdgeWebView\\Application\\122.0.2365.92");
  // The folder's name is no version and the module has none either, so its age cannot be judged.
  machine.install(RegistryRoot::current_user, kStable, L"C:\\EdgeWebView\\Application\\latest");
  // Entered by hand and not through install, because the module must be missing here.
  machine.registry[{RegistryRoot::local_machine, RegistryView::wow32,
                    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" + std::wstring(kBeta), L"EBWebView"}] =
      L"C:\\Gone\\Application\\131.0.0.0";
  EXPECT_FALSE(locate_runtime(machine.view(), L""));
}

// One registry value of a channel's installation: under ClientState (EBWebView) or Clients (pv, location).
struct InstallValue {
  RegistryRoot root;
  // Decides whether the value is found at all: the same key in the native view is ignored, as the
  // last case of the test below shows.
  RegistryView view;
  const wchar_t* key;  // "ClientState" or "Clients"
  // Stands for the channel and becomes the last part of the key's path.
  std::wstring_view guid;
  const wchar_t* name;
  std::wstring value;
};

TEST(RuntimeLocator, InstalledRuntimeFromClientStateThenTheDocumentedClientsKey) {
  const auto machine_wide = RegistryRoot::local_machine;
  const auto user = RegistryRoot::current_user;
  const auto wow32 = RegistryView::wow32;
  const std::wstring application = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application";
  const std::wstring user_application = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application";
  const std::wstring module = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  struct Case {
    const char* what;
    std::vector<InstallValue> values;
    // The modules that exist on the machine, whatever the registry says. Most of the failing cases
    // do list the module their values might lead to, so that the refusal has to come from the
    // registry values and not from a missing file.
    std::vector<std::wstring> modules;
    std::wstring expected_dll;  // empty: no runtime
    std::wstring expected_version;
  };
  // Within one root ClientState is tried before Clients, even if Clients names a newer version. A
  // Clients path is made of location, pv and the module's fixed tail: "...\Application" and
  // "130.0.2849.80" give "...\Application\130.0.2849.80\EBWebView\x64\...". Both values are
  // needed, and a place without its module does not stop the search.
  const Case cases[] = {
      {"EBWebView only",
       {{machine_wide, wow32, L"ClientState", kStable, L"EBWebView", kMachineStable}},
       {kMachineStable + module},
       kMachineStable + module,
       L"130.0.2849.80"},
      {"pv and location only",
       {{machine_wide, wow32, L"Clients", kStable, L"pv", L"130.0.2849.80"},
        {machine_wide, wow32, L"Clients", kStable, L"location", application}},
       {application + L"\\130.0.2849.80" + module},
       application + L"\\130.0.2849.80" + module,
       L"130.0.2849.80"},
      {"location with a trailing separator and forward slashes",
       {{machine_wide, wow32, L"Clients", kStable, L"pv", L"130.0.2849.80"},
        {machine_wide, wow32, L"Clients", kStable, L"location",
         L"C:/Program Files (x86)/Microsoft/EdgeWebView/Application/"}},
       {application + L"\\130.0.2849.80" + module},
       application + L"\\130.0.2849.80" + module,
       L"130.0.2849.80"},
      {"EBWebView first, though Clients names a newer one",
       {{machine_wide, wow32, L"ClientState", kStable, L"EBWebView", kMachineStable},
        {machine_wide, wow32, L"Clients", kStable, L"pv", L"131.0.2903.40"},
        {machine_wide, wow32, L"Clients", kStable, L"location", application}},
       {kMachineStable + module, application + L"\\131.0.2903.40" + module},
       kMachineStable + module,
       L"130.0.2849.80"},
      {"empty EBWebView: Clients",
       {{machine_wide, wow32, L"ClientState", kStable, L"EBWebView", L""},
        {machine_wide, wow32, L"Clients", kStable, L"pv", L"130.0.2849.80"},
        {machine_wide, wow32, L"Clients", kStable, L"location", application}},
       {application + L"\\130.0.2849.80" + module},
       application + L"\\130.0.2849.80" + module,
       L"130.0.2849.80"},
      {"EBWebView pointing nowhere: Clients",
       {{machine_wide, wow32, L"ClientState", kStable, L"EBWebView", L"C:\\Gone\\Application\\129.0.2792.65"},
        {machine_wide, wow32, L"Clients", kStable, L"pv", L"130.0.2849.80"},
        {machine_wide, wow32, L"Clients", kStable, L"location", application}},
       {application + L"\\130.0.2849.80" + module},
       application + L"\\130.0.2849.80" + module,
       L"130.0.2849.80"},
      {"machine's Clients pointing nowhere: the user's",
       {{machine_wide, wow32, L"Clients", kStable, L"pv", L"130.0.2849.80"},
        {machine_wide, wow32, L"Clients", kStable, L"location", application},
        {user, wow32, L"Clients", kStable, L"pv", L"131.0.2903.40"},
        {user, wow32, L"Clients", kStable, L"location", user_application}},
       {user_application + L"\\131.0.2903.40" + module},
       user_application + L"\\131.0.2903.40" + module,
       L"131.0.2903.40"},
      {"a pre-release channel through Clients carries its name",
       {{user, wow32, L"Clients", kBeta, L"pv", L"131.0.2903.9"},
        {user, wow32, L"Clients", kBeta, L"location", user_application}},
       {user_application + L"\\131.0.2903.9" + module},
       user_application + L"\\131.0.2903.9" + module,
       L"131.0.2903.9 beta"},
      {"pv pointing nowhere",
       {{machine_wide, wow32, L"Clients", kStable, L"pv", L"130.0.2849.80"},
        {machine_wide, wow32, L"Clients", kStable, L"location", application}},
       {},
       L"",
       L""},
      {"empty pv",
       {{machine_wide, wow32, L"Clients", kStable, L"pv", L""},
        {machine_wide, wow32, L"Clients", kStable, L"location", application}},
       {application + L"\\" + module},
       L"",
       L""},
      {"pv 0.0.0.0 (uninstalled)",
       {{machine_wide, wow32, L"Clients", kStable, L"pv", L"0.0.0.0"},
        {machine_wide, wow32, L"Clients", kStable, L"location", application}},
       {application + L"\\0.0.0.0" + module},
       L"",
       L""},
      {"pv without location",
       {{machine_wide, wow32, L"Clients", kStable, L"pv", L"130.0.2849.80"}},
       {application + L"\\130.0.2849.80" + module},
       L"",
       L""},
      {"location without pv",
       {{machine_wide, wow32, L"Clients", kStable, L"location", application}},
       {application + L"\\130.0.2849.80" + module},
       L"",
       L""},
      {"pv that is no version",
       {{machine_wide, wow32, L"Clients", kStable, L"pv", L"latest"},
        {machine_wide, wow32, L"Clients", kStable, L"location", application}},
       {application + L"\\latest" + module},
       L"",
       L""},
      {"the machine's keys in the 64-bit view, where the installer never writes them",
       {{machine_wide, RegistryView::native, L"Clients", kStable, L"pv", L"130.0.2849.80"},
        {machine_wide, RegistryView::native, L"Clients", kStable, L"location", application},
        {machine_wide, RegistryView::native, L"ClientState", kStable, L"EBWebView", kMachineStable}},
       {application + L"\\130.0.2849.80" + module, kMachineStable + module},
       L"",
       L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case keeps the values of one from completing those of another.
    FakeMachine machine;
    for (const InstallValue& v : c.values) {
      machine.registry[{v.root, v.view,
                        std::wstring(L"Software\\Microsoft\\EdgeUpdate\\") + v.key + L"\\" + std::wstring(v.guid),
                        v.name}] = v.value;
    }
    machine.files.insert(c.modules.begin(), c.modules.end());
    auto found = locate_runtime(machine.view(), L"");
    // The check ends the test on an unexpected find, because error() may be read only if the
    // search failed.
    if (c.expected_dll.empty()) {
      ASSERT_FALSE(found) << narrow_for_test(found->dll_path);
      EXPECT_EQ(found.error(), LocateFailure::not_found);
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->dll_path, c.expected_dll);
      EXPECT_EQ(found->version, c.expected_version);
      EXPECT_FALSE(found->fixed_version);
    }
  }
}

TEST(RuntimeLocator, FixedVersionFolderAbsoluteOrBesideTheExecutable) {
  FakeMachine machine;
  const std::wstring dll = L"C:\\Apps\\Nolva\\runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  machine.files.insert(dll);
  // The folder is called "runtime", which is no version, so the result must come from the module's
  // own resource.
  machine.versions[dll] = L"138.0.3351.48";
  // Four spellings of one folder. The relative ones are joined to C:\Apps\Nolva, slashes are
  // turned and a trailing separator is dropped, or the exact lookup in the file table would miss.
  for (const wchar_t* folder : {L"runtime", L"runtime\\", L"C:\\Apps\\Nolva\\runtime", L"C:/Apps/Nolva/runtime/"}) {
    auto found = locate_runtime(machine.view(), folder);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->dll_path, dll);
    EXPECT_EQ(found->version, L"138.0.3351.48");
    EXPECT_TRUE(found->fixed_version);
  }
  EXPECT_EQ(locate_runtime(machine.view(), L"C:\\elsewhere").error(), LocateFailure::not_found);
  // No module is listed for this path either, yet the failure is not not_found: an Edge browser
  // folder is recognised by its path.
  EXPECT_EQ(locate_runtime(machine.view(), L"C:\\Program Files\\Microsoft\\Edge\\Application\\120.0.1.1").error(),
            LocateFailure::not_supported);
}

TEST(RuntimeLocator, FixedVersionWithoutVersionResourceUsesItsFolderName) {
  FakeMachine machine;
  const std::wstring folder = L"D:\\Edge Beta\\Application\\131.0.2903.9";
  machine.files.insert(folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  // The channel's name is not added here although the path mentions Beta. It belongs to runtimes
  // found through a channel's registry key.
  EXPECT_EQ(locate_runtime(machine.view(), folder)->version, L"131.0.2903.9");
  machine.files.insert(L"D:\\Unnamed\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  // The module exists, but neither a resource nor the folder's name gives a version, so there is
  // nothing to check against the minimum.
  EXPECT_FALSE(locate_runtime(machine.view(), L"D:\\Unnamed"));
}

TEST(RuntimeLocator, FixedVersionFolderOnANetworkShareIsRefusedWithoutTouchingIt) {
  struct Case {
    const wchar_t* folder;
    std::wstring exe_folder;
    bool network;
  };
  const std::wstring local = L"C:\\Apps\\Nolva";
  const Case cases[] = {
      {L"\\\\server\\share\\runtime", local, true},
      {L"//server/share/runtime", local, true},
      {L"\\\\?\\UNC\\server\\share\\runtime", local, true},
      {L"\\\\?\\unc\\server\\share\\runtime", local, true},
      {L"N:\\runtime", local, true},  // N: is mapped to a share
      {L"n:/runtime", local, true},
      {L"\\\\?\\N:\\runtime", local, true},
      {L"runtime", L"N:\\Nolva", true},  // relative to an executable that runs from a share
      {L"runtime", L"\\\\server\\apps\\Nolva", true},
      {L"C:\\Apps\\Nolva\\runtime", local, false},
      {L"runtime", local, false},
      {L"\\\\?\\C:\\Apps\\Nolva\\runtime", local, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    FakeMachine machine;
    machine.remote_drives = {L'N'};
    machine.exe_folder = c.exe_folder;
    // Modules are present in the network places too, N:\Nolva\runtime for the relative case among
    // them. A refusal can then not be explained by a missing file.
    for (const wchar_t* folder : {L"C:\\Apps\\Nolva\\runtime", L"\\\\?\\C:\\Apps\\Nolva\\runtime",
                                  L"\\\\server\\share\\runtime", L"N:\\runtime", L"N:\\Nolva\\runtime"}) {
      const std::wstring dll = std::wstring(folder) + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
      machine.files.insert(dll);
      machine.versions[dll] = L"138.0.3351.48";
    }
    auto found = locate_runtime(machine.view(), c.folder);
    if (c.network) {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error(), LocateFailure::network_location);
      // Even asking whether a file exists could wait for an unreachable server, so the refusal
      // must rest on the path and the drive alone. The message reads the first entry only when the
      // check fails, and then there is one.
      EXPECT_TRUE(machine.files_asked.empty()) << "asked for " << machine.files_asked[0];
    } else {
      ASSERT_TRUE(found);
      EXPECT_TRUE(found->fixed_version);
    }
  }
}

// A value under Software\Policies\Microsoft\Edge\WebView2\<name>, named after the application it applies to.
struct PolicyValue {
  RegistryRoot root;
  const wchar_t* name;
  // The program's file name, its user model id, or "*" for all applications.
  const wchar_t* application;
  const wchar_t* value;
};

// Writes to the native view, unlike install, which uses the 32-bit one: policies and installations
// are looked up in different views. Policies already present stay, so the function can be called
// for several lists in turn, and a repeated place takes the later value.
void set_policies(FakeMachine& machine, const std::vector<PolicyValue>& policies) {
  for (const PolicyValue& p : policies) {
    machine.registry[{p.root, RegistryView::native,
                      std::wstring(L"Software\\Policies\\Microsoft\\Edge\\WebView2\\") + p.name, p.application}] =
        p.value;
  }
}

TEST(LoaderOverrides, PoliciesCountOnlyWhenNoVariableIsSet) {
  // The folder is set in both roots to show that the machine wins. The data folder has a "*" value
  // and one for nolva.exe in the same root, and the one for the program wins. The arguments and
  // the channels have a "*" value alone, which then applies.
  const std::vector<PolicyValue> policies = {
      {RegistryRoot::current_user, L"BrowserExecutableFolder", L"nolva.exe", L"C:\\user-policy-runtime"},
      {RegistryRoot::local_machine, L"BrowserExecutableFolder", L"nolva.exe", L"C:\\policy-runtime"},
      {RegistryRoot::current_user, L"UserDataFolder", L"*", L"C:\\shared-by-all"},
      {RegistryRoot::current_user, L"UserDataFolder", L"nolva.exe", L"C:\\policy-data"},
      {RegistryRoot::local_machine, L"AdditionalBrowserArguments", L"*", L"--policy-switch"},
      {RegistryRoot::local_machine, L"ChannelSearchKind", L"nolva.exe", L"1"},
      {RegistryRoot::current_user, L"ReleaseChannels", L"*", L"1,3"},
  };
  // What the policies above give: machine before user, and no all-applications value for the data folder.
  const LoaderOverrides from_policies{L"C:\\policy-runtime", L"C:\\policy-data", L"--policy-switch", true,
                                      channel_bit(Channel::beta) | channel_bit(Channel::canary)};
  // The defaults: no folders or arguments, the stable channel first and all channels allowed.
  const LoaderOverrides nothing{};
  struct Case {
    std::map<std::wstring, std::wstring> environment;
    LoaderOverrides expected;
  };
  // WEBVIEW2_CHANNEL_SEARCH_KIND set to "0" shows the rule best. It asks for nothing but the
  // default order, yet its presence switches the policies off, so the result is empty and not
  // from_policies.
  const Case cases[] = {
      {{}, from_policies},
      // Any one variable puts every value under the environment; the rest keep their defaults.
      {{{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--env-switch"}}, {{}, {}, L"--env-switch", false, all_channels}},
      {{{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\env-runtime"}},
       {L"C:\\env-runtime", {}, {}, false, all_channels}},
      {{{L"WEBVIEW2_USER_DATA_FOLDER", L"C:\\env-data"}}, {{}, L"C:\\env-data", {}, false, all_channels}},
      {{{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"0"}}, nothing},
      {{{L"WEBVIEW2_RELEASE_CHANNELS", L"0"}}, {{}, {}, {}, false, channel_bit(Channel::stable)}},
      {{{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\env-runtime"},
        {L"WEBVIEW2_USER_DATA_FOLDER", L"C:\\env-data"},
        {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--env-switch"},
        {L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1"},
        {L"WEBVIEW2_RELEASE_CHANNELS", L"2"}},
       {L"C:\\env-runtime", L"C:\\env-data", L"--env-switch", true, channel_bit(Channel::dev)}},
      // An empty variable counts as unset, and the deprecated one is no override at all.
      {{{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L""}}, from_policies},
      {{{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"}}, from_policies},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.environment = c.environment;
    set_policies(machine, policies);
    const auto got = read_loader_overrides(machine.view(), ProcessElevation::standard);
    // The map is sorted, so the alphabetically first variable names the case in a failure message.
    const std::wstring trace = c.environment.empty() ? L"no variables" : c.environment.begin()->first;
    SCOPED_TRACE(trace.c_str());
    EXPECT_EQ(got.browser_folder, c.expected.browser_folder);
    EXPECT_EQ(got.user_data_folder, c.expected.user_data_folder);
    EXPECT_EQ(got.additional_arguments, c.expected.additional_arguments);
    EXPECT_EQ(got.least_stable_first, c.expected.least_stable_first);
    EXPECT_EQ(got.channels, c.expected.channels);
  }
}

TEST(LoaderOverrides, AnElevatedProcessReadsOnlyTheMachinesPolicies) {
  // Every override set three ways: a variable, the user's policy and the machine's policy, each its own value.
  const std::map<std::wstring, std::wstring> variables = {
      {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\env-runtime"},
      {L"WEBVIEW2_USER_DATA_FOLDER", L"C:\\env-data"},
      {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--env-switch"},
      {L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"},
      {L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1"},
      {L"WEBVIEW2_RELEASE_CHANNELS", L"2"},
  };
  const std::vector<PolicyValue> user_policies = {
      {RegistryRoot::current_user, L"BrowserExecutableFolder", L"nolva.exe", L"C:\\user-runtime"},
      {RegistryRoot::current_user, L"UserDataFolder", L"nolva.exe", L"C:\\user-data"},
      {RegistryRoot::current_user, L"AdditionalBrowserArguments", L"nolva.exe", L"--user-switch"},
      {RegistryRoot::current_user, L"ChannelSearchKind", L"nolva.exe", L"1"},
      {RegistryRoot::current_user, L"ReleaseChannels", L"nolva.exe", L"3"},
  };
  const std::vector<PolicyValue> machine_policies = {
      {RegistryRoot::local_machine, L"BrowserExecutableFolder", L"nolva.exe", L"C:\\machine-runtime"},
      {RegistryRoot::local_machine, L"UserDataFolder", L"nolva.exe", L"C:\\machine-data"},
      {RegistryRoot::local_machine, L"AdditionalBrowserArguments", L"*", L"--machine-switch"},
  };
  const LoaderOverrides from_variables{L"C:\\env-runtime", L"C:\\env-data", L"--env-switch", true,
                                       channel_bit(Channel::dev)};
  const LoaderOverrides from_user{L"C:\\user-runtime", L"C:\\user-data", L"--user-switch", true,
                                  channel_bit(Channel::canary)};
  // The machine's list has no channel policies, so order and channels must stay at their defaults.
  // A true or a canary bit here would have come from the user or the variables.
  const LoaderOverrides from_machine{L"C:\\machine-runtime", L"C:\\machine-data", L"--machine-switch", false,
                                     all_channels};
  struct Case {
    const char* what;
    // Which of the three sources are entered. What is present and what is honoured are thus varied
    // independently.
    bool with_variables, with_user_policies, with_machine_policies;
    ProcessElevation elevation;
    LoaderOverrides expected;
  };
  const auto standard = ProcessElevation::standard;
  const auto elevated = ProcessElevation::elevated;
  // The same full set of sources gives the variables for a standard process and the machine's
  // policies for an elevated one. Without machine policies the elevated process gets the defaults
  // and does not fall back to the user.
  const Case cases[] = {
      {"standard: the variables", true, true, true, standard, from_variables},
      // Value by value: the machine sets no channel policy, so the user's channel policies hold.
      {"standard: the machine's policies before the user's",
       false,
       true,
       true,
       standard,
       {L"C:\\machine-runtime", L"C:\\machine-data", L"--machine-switch", true, channel_bit(Channel::canary)}},
      {"standard: the user's policies", false, true, false, standard, from_user},
      {"elevated: the machine's policies, not the variables", true, true, true, elevated, from_machine},
      {"elevated: neither the variables nor the user's policies", true, true, false, elevated, LoaderOverrides{}},
      {"elevated: not the variables alone", true, false, false, elevated, LoaderOverrides{}},
      {"elevated: the machine's policies alone", false, false, true, elevated, from_machine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts empty in each turn, so a source that is switched off is really absent.
    FakeMachine machine;
    if (c.with_variables) machine.environment = variables;
    if (c.with_user_policies) set_policies(machine, user_policies);
    if (c.with_machine_policies) set_policies(machine, machine_policies);
    // The elevation is passed in as an argument, so both kinds of process can be tested whatever
    // the test program itself runs as.
    const auto got = read_loader_overrides(machine.view(), c.elevation);
    EXPECT_EQ(got.browser_folder, c.expected.browser_folder);
    EXPECT_EQ(got.user_data_folder, c.expected.user_data_folder);
    EXPECT_EQ(got.additional_arguments, c.expected.additional_arguments);
    EXPECT_EQ(got.least_stable_first, c.expected.least_stable_first);
    EXPECT_EQ(got.channels, c.expected.channels);
  }
}

TEST(LoaderOverrides, UserModelIdNamesTheApplicationFirstAndIsReadOnlyUnderAPolicyKey) {
  FakeMachine machine;
  machine.app_user_model_id = L"Quillmere.Nolva";
  (void)read_loader_overrides(machine.view(), ProcessElevation::standard);
  // The id is set on the machine but there is no policy yet that could be stored under it, so
  // reading it would be of no use.
  EXPECT_EQ(machine.app_user_model_id_reads, 0) << "no policy key, so the shell library need not be loaded";

  const std::wstring key = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";
  // The key now exists but has no value under the id, so the search goes on to the file's name.
  machine.registry[{RegistryRoot::current_user, RegistryView::native, key, L"nolva.exe"}] = L"C:\\by-name";
  EXPECT_EQ(read_loader_overrides(machine.view(), ProcessElevation::standard).browser_folder, L"C:\\by-name");
  // Both values are now present in the same key, and the id comes before the file's name.
  machine.registry[{RegistryRoot::current_user, RegistryView::native, key, L"Quillmere.Nolva"}] = L"C:\\by-id";
  EXPECT_EQ(read_loader_overrides(machine.view(), ProcessElevation::standard).browser_folder, L"C:\\by-id");
  // Confirms that the count rises once a policy key exists, without which the zero above would
  // prove little.
  EXPECT_GT(machine.app_user_model_id_reads, 0);
}

TEST(LoaderOverrides, ChannelSearchOrderAndChannelList) {
  struct Case {
    std::map<std::wstring, std::wstring> environment;
    std::vector<PolicyValue> policies;
    bool least_stable_first;
    unsigned channels;
  };
  // The numbers in a channel list stand for stable, beta, dev and canary, from 0 to 3, and each
  // sets its bit: "0,2" gives stable and dev. Spaces are ignored, and an entry that is no number
  // counts as 0, so " 3 ,x" gives canary and stable. As a search kind, "1" alone reverses the
  // order; "2" leaves the default.
  const Case cases[] = {
      {{}, {}, false, all_channels},
      {{{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1"}}, {}, true, all_channels},
      {{{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L" 1 "}}, {}, true, all_channels},
      {{{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"2"}}, {}, false, all_channels},
      {{}, {{RegistryRoot::current_user, L"ChannelSearchKind", L"*", L"1"}}, true, all_channels},
      // The deprecated release-channel preference is honoured under neither of its names.
      {{{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}}, {}, false, all_channels},
      {{}, {{RegistryRoot::local_machine, L"ReleaseChannelPreference", L"nolva.exe", L"1"}}, false, all_channels},
      {{{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}, {L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"0"}},
       {},
       false,
       all_channels},
      {{{L"WEBVIEW2_RELEASE_CHANNELS", L"0,2"}}, {}, false, channel_bit(Channel::stable) | channel_bit(Channel::dev)},
      {{{L"WEBVIEW2_RELEASE_CHANNELS", L" 3 ,x"}},
       {},
       false,
       channel_bit(Channel::canary) | channel_bit(Channel::stable)},
      {{}, {{RegistryRoot::local_machine, L"ReleaseChannels", L"nolva.exe", L"1"}}, false, channel_bit(Channel::beta)},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.environment = c.environment;
    set_policies(machine, c.policies);
    // All cases run as a standard process, since an elevated one would ignore the variables and
    // the user's policies.
    auto overrides = read_loader_overrides(machine.view(), ProcessElevation::standard);
    // Named after the first variable, or else the first policy. The tests for emptiness come
    // first, because neither begin() nor front() may be read on an empty container.
    SCOPED_TRACE(!c.environment.empty() ? c.environment.begin()->first.c_str()
                 : c.policies.empty()   ? L"nothing set"
                                        : c.policies.front().name);
    EXPECT_EQ(overrides.least_stable_first, c.least_stable_first);
    EXPECT_EQ(overrides.channels, c.channels);
  }
}

TEST(LoaderOverrides, EmptyVariableCountsAsAbsentAndCallerFolderIsKept) {
  FakeMachine machine;
  machine.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"";
  auto overrides = read_loader_overrides(machine.view(), ProcessElevation::standard);
  // The empty variable must not turn into an override with an empty folder, which would push the
  // caller's folder aside.
  EXPECT_FALSE(overrides.browser_folder);
  EXPECT_EQ(effective_browser_folder(overrides, L"C:\\mine"), L"C:\\mine");
  // Null from the caller becomes an empty string, the value with which locate_runtime looks for an
  // installed runtime.
  EXPECT_EQ(effective_browser_folder(overrides, nullptr), L"");
  overrides.browser_folder = L"C:\\override";
  // With an override present the caller's folder no longer counts, even though it is given.
  EXPECT_EQ(effective_browser_folder(overrides, L"C:\\mine"), L"C:\\override");
}

}  // namespace
}  // namespace nolva::webview2
