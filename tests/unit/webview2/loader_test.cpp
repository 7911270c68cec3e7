// Our loader's Windows side, under Wine: the documented overrides, the version read from the runtime module, the
// documented error results, and the call into the runtime (the runtime double stands in for it). Under Wine every
// process is elevated, so the overrides come from the machine's policies here; the environment variables and the
// user's policies are shown to be ignored.

#include "platform/webview2/loader.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/webview2/com_object.hpp"
#include "platform/webview2/environment_options.hpp"
#include "platform/webview2/process_elevation.hpp"
#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {
namespace {

// The build tree as Wine sees it.
std::wstring windows_path(std::string unix_path) {
  // Wine maps drive Z: to the root of the Unix file system, so "/build/double" becomes
  // "Z:\build\double".
  for (auto& c : unix_path) {
    if (c == '/') c = '\\';
  }
  return L"Z:" + widen(unix_path);
}

// The folder comes from a macro set by the build. It holds the runtime double that most of the
// successful lookups below are expected to find.
const std::wstring kRuntime = windows_path(NOLVA_RUNTIME_DOUBLE_FOLDER);

// Sets an environment variable for one test and restores its absence afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    // The object keeps the name as a bare pointer for its destructor, so the name must outlive it;
    // the tests pass string literals.
    SetEnvironmentVariableW(name, value.c_str());
  }
  // A null value deletes the variable, which differs from setting it to an empty string.
  ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
};

// The test program's own file name, which names it in a policy.
std::wstring exe_name() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full(path, length);
  // With "C:\build\tests.exe" this gives "tests.exe". Without a separator find_last_of returns
  // npos, and npos + 1 wraps to 0, so the whole text is kept.
  return full.substr(full.find_last_of(L"\\/") + 1);
}

// A policy value, for this program or for every application ("*"), removed again afterwards.
class ScopedPolicy {
 public:
  // The policy's name is the last part of the key and the application is the name of the value
  // inside it. One key can thus hold values for several programs.
  ScopedPolicy(HKEY root, const wchar_t* name, const std::wstring& value, const std::wstring& application = exe_name())
      : root_(root), key_(std::wstring(L"Software\\Policies\\Microsoft\\Edge\\WebView2\\") + name) {
    // RegSetKeyValueW creates the key when it is absent. The size is in bytes and includes the
    // terminator, so the one-character value "1" takes 4 bytes with two-byte wide characters.
    RegSetKeyValueW(root, key_.c_str(), application.c_str(), REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  // Removes the whole key with all its values. Two live objects for the same root and policy name
  // would share it, and the first to go would take the other's value along, so the tests keep one
  // at a time.
  ~ScopedPolicy() { RegDeleteKeyW(root_, key_.c_str()); }
  ScopedPolicy(const ScopedPolicy&) = delete;
  ScopedPolicy& operator=(const ScopedPolicy&) = delete;

 private:
  HKEY root_;
  std::wstring key_;
};

// A machine policy, the one kind an elevated process honours.
class ScopedMachinePolicy : public ScopedPolicy {
 public:
  // The application is left at its default, so the value applies to this test program alone.
  ScopedMachinePolicy(const wchar_t* name, const std::wstring& value) : ScopedPolicy(HKEY_LOCAL_MACHINE, name, value) {}
};

TEST(Loader, UnderWineTheProcessIsElevated) {
  // What every test below relies on; should a Wine ever report a standard token, they must be read anew.
  EXPECT_EQ(current_process_elevation(), ProcessElevation::elevated);
}

TEST(Loader, FixedVersionFolderFromTheMachinePolicyGivesTheModulesVersion) {
  ScopedMachinePolicy folder(L"BrowserExecutableFolder", kRuntime);
  // The caller names no folder, so the double can be reached through the policy only.
  auto version = available_browser_version(nullptr);
  ASSERT_TRUE(version) << std::hex << version.error();
  EXPECT_EQ(*version, L"138.0.3351.48");
  // The policy wins over the caller's folder.
  EXPECT_TRUE(available_browser_version(L"C:\\nowhere"));
}

// Runtime folders named after their version, with a module that carries no version of its own, in a fresh
// temporary folder.
class FakeRuntimes {
 public:
  FakeRuntimes() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The process id keeps test programs that run at the same time out of each other's folders.
    root_ = std::wstring(base) + L"nolva-fake-runtimes-" + std::to_wstring(GetCurrentProcessId());
  }
  ~FakeRuntimes() {
    std::error_code ignored;
    // The overload with an error code is used so that a failed clean-up does not throw out of the
    // destructor.
    std::filesystem::remove_all(root_, ignored);
  }
  FakeRuntimes(const FakeRuntimes&) = delete;
  FakeRuntimes& operator=(const FakeRuntimes&) = delete;

  const std::wstring& root() const { return root_; }

  // Builds the folder layout in which the loader looks for its module and returns the version
  // folder. Calls with different versions add siblings under the same root.
  std::wstring add(const std::wstring& version) {
    const std::wstring folder = root_ + L"\\" + version;
    std::filesystem::create_directories(folder + L"\\EBWebView\\x64");
    // Two bytes are enough for a file that exists but has no version resource, so the version has
    // to come from the folder's name. The temporary stream closes at the end of the statement,
    // before the loader looks.
    std::ofstream(std::filesystem::path(folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll")) << "MZ";
    return folder;
  }

 private:
  std::wstring root_;
};

// The limit lies between 123.0.2420.46, which is refused, and 123.0.2420.47, which is accepted.
// The refused modules do exist, yet the answer is the same as for a missing runtime.
TEST(Loader, RuntimesOlderThanTheProgramsInterfacesCountAsMissing) {
  FakeRuntimes runtimes;
  const struct {
    const wchar_t* version;
    bool accepted;
  } cases[] = {
      {L"86.0.616.0", false},     // the vendor's own floor
      {L"122.0.2365.92", false},  // the request filter for every source, but no non-client regions
      {L"123.0.2420.46", false}, {L"123.0.2420.47", true}, {L"124.0.2478.51", true}, {L"138.0.3351.48", true},
  };
  for (const auto& c : cases) {
    // Lives for one turn of the loop, so each version is judged with no other policy in force.
    ScopedMachinePolicy folder(L"BrowserExecutableFolder", runtimes.add(c.version));
    auto version = available_browser_version(nullptr);
    EXPECT_EQ(version.has_value(), c.accepted) << narrow(c.version);
    if (c.accepted) {
      // value_or turns a missing version into an empty string, so a wrong refusal fails the
      // comparison without reading a value that is not there.
      EXPECT_EQ(version.value_or(L""), c.version);
    } else {
      EXPECT_EQ(version.error(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) << narrow(c.version);
    }
  }
}

TEST(Loader, CallerFolderIsUsedWithoutOverride) {
  EXPECT_EQ(available_browser_version(kRuntime.c_str()).value_or(L""), L"138.0.3351.48");
}

TEST(Loader, DocumentedErrors) {
  EXPECT_EQ(available_browser_version(L"C:\\nowhere").error(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A folder of the Edge browser itself gets an error of its own, so a caller can tell an
  // unsupported choice from a missing one.
  EXPECT_EQ(available_browser_version(L"C:\\Program Files\\Microsoft\\Edge\\Application\\120.0.0.1").error(),
            HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
  // This prefix has no installed runtime.
  EXPECT_EQ(available_browser_version(nullptr).error(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

  // The callback is empty because the calls below report their failure through the return value.
  auto handler = make_callback<abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [](HRESULT, abi::ICoreWebView2Environment*) {});
  // The folder is a good one here, so the missing handler is the sole reason to fail.
  EXPECT_EQ(create_environment(kRuntime.c_str(), nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(create_environment(L"C:\\nowhere", nullptr, nullptr, handler.get()),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(create_environment(nullptr, nullptr, nullptr, handler.get()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST(Loader, ElevatedTheVariablesAndTheUsersPoliciesAreIgnoredAndTheMachinesApply) {
  struct Case {
    const wchar_t* variable;  // set to the runtime's folder, or to a value that names none
    bool user_policy;         // the user's policy names the runtime's folder
    bool machine_policy;      // the machine's policy names the runtime's folder
    bool found;
  };
  // The rows with a machine policy find the runtime whatever variable is set. The rows without one
  // fail even where the variable, the user's policy or both name a folder that would work.
  const Case cases[] = {
      {nullptr, false, true, true},
      {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", false, false, false},
      {nullptr, true, false, false},
      {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", true, false, false},
      // A variable no longer hides the machine's policy.
      {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", false, true, true},
      {L"WEBVIEW2_USER_DATA_FOLDER", false, true, true},
      {L"WEBVIEW2_RELEASE_CHANNELS", false, true, true},
      {L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable ? narrow(c.variable) : "no variable") + (c.user_policy ? ", user" : "") +
                 (c.machine_policy ? ", machine" : ""));
    // The optionals create an override only if the row asks for it, and their destructors remove
    // it at the end of the turn, before the next row starts.
    std::optional<ScopedVariable> variable;
    // Comparing with a wstring compares the text and not the pointers. The folder variable gets a
    // usable folder, and the other ones get "1", enough to count as set.
    if (c.variable)
      variable.emplace(c.variable, c.variable == std::wstring(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER")
                                       ? kRuntime
                                       : std::wstring(L"1"));
    std::optional<ScopedPolicy> user;
    if (c.user_policy) user.emplace(HKEY_CURRENT_USER, L"BrowserExecutableFolder", kRuntime);
    std::optional<ScopedMachinePolicy> machine;
    if (c.machine_policy) machine.emplace(L"BrowserExecutableFolder", kRuntime);
    // The caller's folder does not exist, so a version can be found only if an override replaces
    // it.
    const auto version = available_browser_version(L"C:\\nowhere");
    if (c.found) {
      EXPECT_EQ(version.value_or(L""), L"138.0.3351.48");
    } else {
      // Stops here when a version was found after all, since error() may be read only if there is
      // none.
      ASSERT_FALSE(version);
      EXPECT_EQ(version.error(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    }
  }
}

// The installed runtime, found through the registry of this prefix: ClientState's EBWebView or the documented
// Clients values. Read in the 32-bit view, where the runtime's installer writes.
TEST(Loader, InstalledRuntimeThroughEitherRegistryKey) {
  FakeRuntimes runtimes;
  // This is the one folder created on disk, so each value that names 131.0.2903.40 points nowhere.
  const std::wstring folder = runtimes.add(L"130.0.2849.80");
  const std::wstring guid = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  struct Value {
    const wchar_t* key;
    const wchar_t* name;
    std::wstring value;
  };
  struct Case {
    const char* what;
    std::vector<Value> values;
    bool found;
  };
  // A "Clients" row is found when location, a separator and pv together name the folder made
  // above. An EBWebView value names the version folder directly and is tried first; if it leads
  // nowhere, the Clients values still get their turn.
  const Case cases[] = {
      {"EBWebView", {{L"ClientState", L"EBWebView", folder}}, true},
      {"pv and location", {{L"Clients", L"pv", L"130.0.2849.80"}, {L"Clients", L"location", runtimes.root()}}, true},
      {"EBWebView pointing nowhere, then pv and location",
       {{L"ClientState", L"EBWebView", runtimes.root() + L"\\131.0.2903.40"},
        {L"Clients", L"pv", L"130.0.2849.80"},
        {L"Clients", L"location", runtimes.root()}},
       true},
      {"pv pointing nowhere",
       {{L"Clients", L"pv", L"131.0.2903.40"}, {L"Clients", L"location", runtimes.root()}},
       false},
      {"pv 0.0.0.0", {{L"Clients", L"pv", L"0.0.0.0"}, {L"Clients", L"location", runtimes.root()}}, false},
      {"empty pv", {{L"Clients", L"pv", L""}, {L"Clients", L"location", runtimes.root()}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Value& v : c.values) {
      const std::wstring key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\") + v.key + L"\\" + guid;
      HKEY opened = nullptr;
      // The call creates missing parent keys and opens a key that is already there, so pv and
      // location of one row end up side by side. The user's hive serves here although the process
      // is elevated: that state rules out the user's policies, not the user's installations.
      ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                                &opened, nullptr),
                ERROR_SUCCESS);
      RegSetValueExW(opened, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.value.c_str()),
                     static_cast<DWORD>((v.value.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(opened);
    }
    // The answer is taken before the keys are removed and judged afterwards, so a failing check
    // below cannot leave an installation behind for later tests.
    const auto version = available_browser_version(nullptr);
    for (const wchar_t* key : {L"ClientState", L"Clients"}) {
      // Both keys are deleted in every turn. For a row that made only one of them the other call
      // fails, and its result is ignored.
      RegDeleteKeyExW(HKEY_CURRENT_USER,
                      (std::wstring(L"Software\\Microsoft\\EdgeUpdate\\") + key + L"\\" + guid).c_str(),
                      KEY_WOW64_32KEY, 0);
    }
    if (c.found) {
      EXPECT_EQ(version.value_or(L""), L"130.0.2849.80");
    } else {
      ASSERT_FALSE(version);
      EXPECT_EQ(version.error(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    }
  }
}

TEST(Loader, FixedVersionFolderOnANetworkShareIsRefused) {
  auto handler = make_callback<abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [](HRESULT, abi::ICoreWebView2Environment*) {});
  // No such server exists: an answer that waited for it would take the name lookup's time-out.
  for (const wchar_t* folder : {L"\\\\nolva-no-such-server\\share\\runtime", L"//nolva-no-such-server/share/runtime",
                                L"\\\\?\\UNC\\nolva-no-such-server\\share\\runtime"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(available_browser_version(folder).error(), kNetworkRuntimeFolder);
    EXPECT_EQ(create_environment(folder, nullptr, nullptr, handler.get()), kNetworkRuntimeFolder);
  }
  // The override replaces the caller's good folder and is then refused itself. There is no way
  // back to the caller's folder.
  ScopedMachinePolicy override_folder(L"BrowserExecutableFolder", L"\\\\nolva-no-such-server\\share\\rt");
  EXPECT_EQ(available_browser_version(kRuntime.c_str()).error(), kNetworkRuntimeFolder);
  const std::string text = error_text(kNetworkRuntimeFolder);
  // rfind with position 0 looks at the start only, which makes it a test for the prefix.
  EXPECT_EQ(text.rfind("WebView2 error: ", 0), 0u) << text;
  EXPECT_NE(text.find("network"), std::string::npos) << text;
}

TEST(Loader, ErrorTextCarriesTheSystemsDescription) {
  const auto text = error_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(text.rfind("WebView2 error: ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("WebView2 error: ").size());
  // Messages from the system usually end in a line break, which must not reach the text.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // For a code without a system description the text falls back to the number in hexadecimal.
  EXPECT_EQ(error_text(static_cast<HRESULT>(0xA0001234)), "WebView2 error: unknown error 0xA0001234");
}

TEST(Loader, CallsTheRuntimeWithOverridesApplied) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring log = std::wstring(temp) + L"nolva-loader-test.jsonl";
  // Removes the record of an earlier run, so that what is found at the end was written by this
  // one.
  DeleteFileW(log.c_str());
  ScopedVariable log_variable(L"NOLVA_RUNTIME_DOUBLE_LOG", log);
  ScopedMachinePolicy data(L"UserDataFolder", L"C:\\override-data");
  ScopedMachinePolicy arguments(L"AdditionalBrowserArguments", L"--extra-switch");
  // The thread enters a single-threaded apartment, and the loop below therefore has to pump
  // messages for the completion to get through.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));

  bool done = false;
  HRESULT result = E_PENDING;
  bool got_environment = false;
  // The callback writes to locals by reference, so the test has to stay in this function until the
  // call has arrived.
  auto handler = make_callback<abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT hr, abi::ICoreWebView2Environment* environment) {
        done = true;
        result = hr;
        got_environment = environment != nullptr;
      });
  auto options = make_com<EnvironmentOptions>(L"--own-switch", L"de-DE");
  // S_OK says only that the creation has begun. Its outcome reaches the handler later.
  ASSERT_EQ(create_environment(kRuntime.c_str(), L"C:\\caller-data", options.get(), handler.get()), S_OK);
  const DWORD deadline = GetTickCount() + 10000;
  MSG message;
  while (!done && GetTickCount() < deadline) {
    // Waits for a message for at most 100 ms, so the deadline of ten seconds is looked at again
    // even if nothing arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  ASSERT_TRUE(done) << "the runtime never completed";
  EXPECT_EQ(result, S_OK);
  EXPECT_TRUE(got_environment);
  // Both objects are released by hand because their destructors would otherwise run after
  // CoUninitialize.
  handler.reset();
  options.reset();

  std::ifstream file(log.c_str());
  std::stringstream text;
  text << file.rdbuf();
  const std::string recorded = text.str();
  // Arguments are joined, with the program's own first, whereas the data folder below is replaced:
  // "C:\caller-data" must give way to the policy's folder.
  EXPECT_NE(recorded.find(R"("additional_browser_arguments":"--own-switch --extra-switch")"), std::string::npos)
      << recorded;
  // The log is JSON, which doubles each backslash. The raw string therefore matches the escaped
  // form of C:\override-data.
  EXPECT_NE(recorded.find(R"("user_data_folder":"C:\\override-data")"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(R"("language":"de-DE")"), std::string::npos) << recorded;
  // The test sets no target version, so this is the one the options supply by themselves.
  EXPECT_NE(recorded.find(R"("target_compatible_browser_version":"138.0.3351.48")"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(R"("check_running_instance":1)"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(R"("runtime_type":1)"), std::string::npos) << recorded;
  CoUninitialize();
}

TEST(EnvironmentOptions, GettersHandOutCopiesAndTheTargetVersionIsNeverNull) {
  auto options = make_com<EnvironmentOptions>(L"", L"");
  CoTaskString text;
  EXPECT_EQ(options->get_AdditionalBrowserArguments(text.put()), S_OK);
  EXPECT_TRUE(text.empty());
  // Null is accepted and leaves the built-in version in place, so the getter below still returns a
  // usable string.
  EXPECT_EQ(options->put_TargetCompatibleBrowserVersion(nullptr), S_OK);
  EXPECT_EQ(options->get_TargetCompatibleBrowserVersion(text.put()), S_OK);
  EXPECT_EQ(text.view(), kTargetCompatibleBrowserVersion);
  EXPECT_EQ(options->put_Language(L"fr-FR"), S_OK);
  EXPECT_EQ(options->get_Language(text.put()), S_OK);
  EXPECT_EQ(text.view(), L"fr-FR");
  // The getter has to write through its argument, so a null one is reported and not followed.
  EXPECT_EQ(options->get_Language(nullptr), E_POINTER);
  ComPtr<IUnknown> other;
  const IID options2{0xff85c98a, 0x1ba7, 0x4a6b, {0x90, 0xc8, 0x2b, 0x75, 0x2c, 0x89, 0xe9, 0xe2}};
  // An interface the object does not offer must be refused and the output left null, or a caller
  // would go on to use a pointer of the wrong type.
  EXPECT_EQ(options->QueryInterface(options2, other.put_void()), E_NOINTERFACE);
  EXPECT_FALSE(other);
  EXPECT_FALSE(user_interface_language().empty());
}

}  // namespace
}  // namespace nolva::webview2
