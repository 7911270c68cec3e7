// The runtime double: a stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, for tests under Wine. It
// implements our declared interfaces, records every call it receives (with arguments) as JSON lines in the file
// named by NOLVA_RUNTIME_DOUBLE_LOG, and, once the first navigation starts, raises the events listed in the JSON
// file named by NOLVA_RUNTIME_DOUBLE_SCRIPT, recording what the program answers.

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/webview2/abi/webview2.hpp"
#include "platform/webview2/com_object.hpp"
#include "tests/windows/runtime_double/double_runtime.hpp"
#include "tests/windows/runtime_double/double_web_resource.hpp"

namespace nolva::runtime_double {

using namespace webview2::abi;
using webview2::make_callback;
using webview2::make_com;

namespace {

// The way out for a method the host is not supposed to need. The call is marked in the log, where
// a test can find it, and the host gets E_NOTIMPL with its out-parameters untouched.
HRESULT unexpected(const char* name) {
  Runtime::get().call(name, {{"unexpected", true}});
  return E_NOTIMPL;
}

// Params is a parenthesised list, which lets its commas pass as one macro argument. Interface
// serves only to build the logged name, for example "ICoreWebView2.Stop", while "override" makes
// the compiler reject a signature that differs from the declared interface.
#define NOLVA_DOUBLE_UNEXPECTED(Interface, Method, Params) \
  HRESULT STDMETHODCALLTYPE Method Params override { return unexpected(#Interface "." #Method); }

// Gives a JSON array of the four edges, not a position and a size: a rectangle at 10,20 that is
// 800 wide and 600 high is logged as [10,20,810,620].
json rect_json(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Glob match as the runtime's filters do it: "*" any run, "?" one character.
bool glob_match(const wchar_t* pattern, const wchar_t* text) {
  if (*pattern == 0) return *text == 0;
  // A star first tries to stand for nothing, then takes one character and stays in place. For "a*"
  // and "abc" it takes b, then c, and matches at the end of the text. The test of *text stops it
  // from stepping past the terminator.
  if (*pattern == L'*') return glob_match(pattern + 1, text) || (*text && glob_match(pattern, text + 1));
  // "?" needs a real character, hence the test of *text first. Other characters are compared
  // exactly, so case matters.
  if (*text && (*pattern == L'?' || *pattern == *text)) return glob_match(pattern + 1, text + 1);
  return false;
}

// ---------------------------------------------------------------------------------------------------------------

class Settings final : public ComObject<ICoreWebView2Settings9, ICoreWebView2Settings, ICoreWebView2Settings2,
                                        ICoreWebView2Settings3, ICoreWebView2Settings4, ICoreWebView2Settings5,
                                        ICoreWebView2Settings6, ICoreWebView2Settings7, ICoreWebView2Settings8>,
                       Counted {
 public:
// Makes the getter and setter of one setting, with the setting's name as both log suffix and key
// in values_. A setting that was not put yet reads as TRUE. The setter logs first, then asks
// whether the script refuses the call, and only then stores, so a refused put shows in the log
// while the getter keeps the earlier value.
#define NOLVA_DOUBLE_BOOL_SETTING(Name)                                                \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                         \
    Runtime::get().call("Settings.get_" #Name);                                        \
    if (!value) return E_POINTER;                                                      \
    *value = values_.value(#Name, TRUE);                                               \
    return S_OK;                                                                       \
  }                                                                                    \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                          \
    Runtime::get().call("Settings.put_" #Name, {{"value", static_cast<bool>(value)}}); \
    if (Runtime::get().refuses("Settings.put_" #Name)) return E_FAIL;                  \
    values_[#Name] = value;                                                            \
    return S_OK;                                                                       \
  }
  NOLVA_DOUBLE_BOOL_SETTING(IsScriptEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(IsWebMessageEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(AreDefaultScriptDialogsEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(IsStatusBarEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(AreDevToolsEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(AreDefaultContextMenusEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(AreHostObjectsAllowed)
  NOLVA_DOUBLE_BOOL_SETTING(IsZoomControlEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(IsBuiltInErrorPageEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(AreBrowserAcceleratorKeysEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(IsPasswordAutosaveEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(IsGeneralAutofillEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(IsPinchZoomEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(IsSwipeNavigationEnabled)
  NOLVA_DOUBLE_BOOL_SETTING(IsReputationCheckingRequired)
  NOLVA_DOUBLE_BOOL_SETTING(IsNonClientRegionSupportEnabled)
#undef NOLVA_DOUBLE_BOOL_SETTING
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
    // The call is recorded before its argument is checked, so the log also shows calls that end in
    // E_POINTER. Other methods here that log keep the same order.
    Runtime::get().call("Settings.get_UserAgent");
    if (!value) return E_POINTER;
    *value = co_task_copy(L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) RuntimeDouble/138.0");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
    // The value goes to the log only; get_UserAgent gives its fixed text before and after.
    Runtime::get().call("Settings.put_UserAgent", {{"value", nullable(value)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(INT32*) override {
    return unexpected("Settings.get_HiddenPdfToolbarItems");
  }
  HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(INT32) override {
    return unexpected("Settings.put_HiddenPdfToolbarItems");
  }

 private:
  // Must start as an object: value(), which the getters use, throws on a JSON null. Only settings
  // that were put successfully have an entry.
  json values_ = json::object();
};

// Each web view makes its own profile, so a colour scheme set on one does not carry over to a web
// view created later.
class Profile final : public ComObject<ICoreWebView2Profile>, Counted {
 public:
  HRESULT STDMETHODCALLTYPE get_PreferredColorScheme(PreferredColorScheme* value) override {
    Runtime::get().call("Profile.get_PreferredColorScheme");
    if (!value) return E_POINTER;
    *value = scheme_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_PreferredColorScheme(PreferredColorScheme value) override {
    Runtime::get().call("Profile.put_PreferredColorScheme", {{"value", static_cast<int>(value)}});
    // Asked after logging and before storing: a refused scheme is in the log, and the getter still
    // returns the previous one.
    if (Runtime::get().refuses("Profile.put_PreferredColorScheme")) return E_FAIL;
    scheme_ = value;
    return S_OK;
  }
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Profile, get_ProfileName, (LPWSTR*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Profile, get_IsInPrivateModeEnabled, (BOOL*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Profile, get_ProfilePath, (LPWSTR*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Profile, get_DefaultDownloadFolderPath, (LPWSTR*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Profile, put_DefaultDownloadFolderPath, (LPCWSTR))

 private:
  PreferredColorScheme scheme_ = PreferredColorScheme::automatic;
};

// Collects what the host chooses before it creates a controller. The environment reads it back
// through describe() and puts it into the record of the creation call.
class ControllerOptions final : public ComObject<ICoreWebView2ControllerOptions>, Counted {
 public:
  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override {
    if (!value) return E_POINTER;
    *value = co_task_copy(profile_name_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) override {
    Runtime::get().call("ControllerOptions.put_ProfileName", {{"value", nullable(value)}});
    // A wstring cannot be assigned from a null pointer, so null is stored as an empty profile
    // name.
    profile_name_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = in_private_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override {
    Runtime::get().call("ControllerOptions.put_IsInPrivateModeEnabled", {{"value", static_cast<bool>(value)}});
    in_private_ = value;
    return S_OK;
  }
  // The name is converted because JSON strings are UTF-8 while the interface works in UTF-16. The
  // BOOL is turned into a bool so that the log shows true or false instead of a number.
  [[nodiscard]] json describe() const {
    return {{"profile_name", utf8(profile_name_.c_str())}, {"in_private", static_cast<bool>(in_private_)}};
  }

 private:
  std::wstring profile_name_;
  BOOL in_private_ = FALSE;
};

// --- event arguments of the page policies and web messages ------------------------------------------------------

class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs>, Counted {
 public:
  // The id comes from the web view's counter. The loading and completion events of the same
  // navigation carry the same number, which lets the host match them.
  NavigationStartingArgs(std::wstring uri, UINT64 id) : uri_(std::move(uri)), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = co_task_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    // The comma expression writes the value and yields S_OK in one step; a null pointer gives
    // E_POINTER without being written to. The short getters of the other argument classes use the
    // same form.
    return value ? (*value = TRUE, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    return value ? (*value = FALSE, S_OK) : E_POINTER;
  }
  // Makes a new, empty header collection at each call. detach() hands the only reference to the
  // caller, who has to release it.
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
    if (!headers) return E_POINTER;
    *headers = make_com<RequestHeaders>(HeaderList{}).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return cancel ? (*cancel = cancel_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    Runtime::get().call("NavigationStartingEventArgs.put_Cancel", {{"value", static_cast<bool>(cancel)}});
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return id ? (*id = id_, S_OK) : E_POINTER; }
  // Public so that WebView::raise can read the outcome once the handlers have run. With several
  // handlers the last put_Cancel wins.
  BOOL cancel_ = FALSE;

 private:
  std::wstring uri_;
  UINT64 id_;
};

// Announces an ordinary document. ErrorPageLoadingArgs is its counterpart for a failed navigation
// and differs only in what get_IsErrorPage answers.
class ContentLoadingArgs final : public ComObject<ICoreWebView2ContentLoadingEventArgs>, Counted {
 public:
  explicit ContentLoadingArgs(UINT64 id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override { return value ? (*value = FALSE, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return id ? (*id = id_, S_OK) : E_POINTER; }

 private:
  UINT64 id_;
};

// Gathers the host's decision on a popup: whether it called put_Handled with a true value and
// whether it called put_NewWindow. WebView::raise copies both into the log after the handlers have
// returned.
class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs>, Counted {
 public:
  explicit NewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = co_task_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    Runtime::get().call("NewWindowRequestedEventArgs.put_NewWindow", {{"null", window == nullptr}});
    // Set for a null window too; the "null" field of the call record tells the two cases apart.
    // The pointer is not kept, so get_NewWindow goes on giving null.
    new_window_given_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    return window ? (*window = nullptr, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    Runtime::get().call("NewWindowRequestedEventArgs.put_Handled", {{"value", static_cast<bool>(handled)}});
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    return handled ? (*handled = handled_, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    return value ? (*value = TRUE, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override {
    return unexpected("NewWindowRequestedEventArgs.GetDeferral");
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(IUnknown**) override {
    return unexpected("NewWindowRequestedEventArgs.get_WindowFeatures");
  }
  BOOL handled_ = FALSE;
  bool new_window_given_ = false;

 private:
  std::wstring uri_;
};

class PermissionArgs final : public ComObject<ICoreWebView2PermissionRequestedEventArgs>, Counted {
 public:
  PermissionArgs(std::wstring uri, int kind) : uri_(std::move(uri)), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = co_task_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(PermissionKind* kind) override {
    // The script's number is cast without a range check, so a test can also send a kind that the
    // host does not know.
    return kind ? (*kind = static_cast<PermissionKind>(kind_), S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    return value ? (*value = TRUE, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_State(PermissionState* state) override {
    return state ? (*state = state_, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_State(PermissionState state) override {
    Runtime::get().call("PermissionRequestedEventArgs.put_State", {{"value", static_cast<int>(state)}});
    state_ = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override {
    return unexpected("PermissionRequestedEventArgs.GetDeferral");
  }
  // Stays at default_state when no handler decides, which lets the log tell "left to the runtime"
  // from an explicit allow or deny.
  PermissionState state_ = PermissionState::default_state;

 private:
  std::wstring uri_;
  int kind_;
};

// Carries one message from the page. Here the getters are logged too, so a test can see whether
// the host looked at the source and which form of the message it read.
class WebMessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs>, Counted {
 public:
  WebMessageArgs(std::wstring source, json message) : source_(std::move(source)), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    Runtime::get().call("WebMessageReceivedEventArgs.get_Source");
    if (!value) return E_POINTER;
    *value = co_task_copy(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    Runtime::get().call("WebMessageReceivedEventArgs.get_WebMessageAsJson");
    if (!value) return E_POINTER;
    *value = co_task_copy(utf16(message_.dump()));
    // This form is JSON text: a string message hi comes out with its quotes, whereas
    // TryGetWebMessageAsString gives the bare hi.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    Runtime::get().call("WebMessageReceivedEventArgs.TryGetWebMessageAsString");
    if (!value) return E_POINTER;
    *value = nullptr;
    // As in WebView2, a message that is not a string is an error for this getter. The out-pointer
    // was already set to null, so the caller may free it without harm.
    if (!message_.is_string()) return E_INVALIDARG;
    // Without filler the text is copied as it stands; the path below is for large messages.
    if (filler_ == 0) {
      *value = co_task_copy(utf16(message_.get<std::string>()));
      return S_OK;
    }
    // The text given is its first part, `filler_` x, then its second part, built straight into the one copy the
    // host receives, so that the double itself holds no large message.
    const std::wstring first = utf16(message_.get<std::string>()), second = utf16(after_filler_);
    // Counted in UTF-16 units, not bytes: 5 before the filler, 1000 x and 3 after it make 1008.
    const std::size_t length = first.size() + filler_ + second.size();
    // One more unit for the terminator, so a length of 1008 takes 1009 units or 2018 bytes.
    // CoTaskMemAlloc is needed because the host frees the text with CoTaskMemFree.
    auto* text = static_cast<wchar_t*>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
    if (!text) return E_OUTOFMEMORY;
    std::wmemcpy(text, first.data(), first.size());
    std::wmemset(text + first.size(), L'x', filler_);
    // The count of size() + 1 takes the terminator from c_str() along, which ends the whole text
    // even when the second part is empty.
    std::wmemcpy(text + first.size() + filler_, second.c_str(), second.size() + 1);
    *value = text;
    return S_OK;
  }
  // Has to be called before the handlers are invoked, as TryGetWebMessageAsString looks at the
  // filler when it is called. A size of 0 leaves the plain path in use, and the second part is
  // then ignored.
  void fill(std::size_t filler, std::string after_filler) {
    filler_ = filler;
    after_filler_ = std::move(after_filler);
  }

 private:
  std::wstring source_;
  json message_;
  std::size_t filler_ = 0;
  std::string after_filler_;
};

class NavigationCompletedArgs final
    : public ComObject<ICoreWebView2NavigationCompletedEventArgs2, ICoreWebView2NavigationCompletedEventArgs>,
      Counted {
 public:
  // The status numbers arrive as the script gives them and success is a separate value, so a
  // script can combine them freely, for example a failure with an HTTP status of 404.
  NavigationCompletedArgs(bool success, int status, int http_status, UINT64 id)
      : success_(success), status_(status), http_status_(http_status), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    return value ? (*value = success_ ? TRUE : FALSE, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(WebErrorStatus* value) override {
    return value ? (*value = static_cast<WebErrorStatus>(status_), S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return id ? (*id = id_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override {
    return value ? (*value = http_status_, S_OK) : E_POINTER;
  }

 private:
  bool success_;
  int status_;
  int http_status_;
  UINT64 id_;
};

// Only the kind is offered. WebView::raise also acts on it: kind 0 closes the web view after the
// handlers have heard of the failure.
class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs>, Counted {
 public:
  explicit ProcessFailedArgs(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) override {
    return kind ? (*kind = static_cast<ProcessFailedKind>(kind_), S_OK) : E_POINTER;
  }

 private:
  int kind_;
};

// Sent instead of ContentLoadingArgs when a scripted navigation fails, so the host learns that the
// document about to load is the runtime's own page and not the one it asked for.
class ErrorPageLoadingArgs final : public ComObject<ICoreWebView2ContentLoadingEventArgs>, Counted {
 public:
  explicit ErrorPageLoadingArgs(UINT64 id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override { return value ? (*value = TRUE, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return id ? (*id = id_, S_OK) : E_POINTER; }

 private:
  UINT64 id_;
};

// --- the web view -------------------------------------------------------------------------------------------------

// The process's resident memory and its highest so far, as the system reports them.
std::pair<std::size_t, std::size_t> memory_counters() {
  PROCESS_MEMORY_COUNTERS counters{};
  // The structure's size has to be filled in before the call, which uses it to tell how much it
  // may write.
  counters.cb = sizeof(counters);
  // A failed query gives zeros, so a 0 in the log means that nothing was measured.
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return {0, 0};
  return {counters.WorkingSetSize, counters.PeakWorkingSetSize};
}
std::size_t memory_in_use() { return memory_counters().first; }

// Under Wine the highest working set is the Linux kernel's high-water mark of this very process, which the kernel
// resets on request; so one process can measure several requests, each from its own start. The wine server opens
// files on the process's behalf, where /proc/self would be the server: the process's own Linux id comes from the
// kernel directly (Wine leaves system calls from Windows code alone).
bool reset_peak_memory() {
  // The variable goes into the system call as its number and comes back as its result, since both
  // travel in rax.
  long pid = 39;  // getpid on x86-64 Linux
  // "+a" ties pid to rax for input and output. The syscall instruction itself overwrites rcx and
  // r11, so both must be listed, or the compiler could keep live values in them.
  asm volatile("syscall" : "+a"(pid) : : "rcx", "r11", "memory");
  // A raw Linux system call reports an error as a negative number and not through errno, so
  // anything that is not a positive id ends the attempt.
  if (pid <= 0) return false;
  // Wine by default maps drive Z: to the Linux root. Process id 1234 therefore gives
  // Z:\proc\1234\clear_refs, which is /proc/1234/clear_refs.
  const std::wstring path = L"Z:\\proc\\" + std::to_wstring(pid) + L"\\clear_refs";
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The file cannot be opened where there is no such path, for example on real Windows. The caller
  // then reports that the peak was not reset and carries on.
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Counts as done only when the single byte was accepted. The result is kept in a variable so
  // that the handle is closed on success and on failure alike.
  const bool done = WriteFile(file, "5", 1, &written, nullptr) && written == 1;
  CloseHandle(file);
  return done;
}

class Environment;

// The centre of the double: the host registers handlers and filters here, and scripted events go
// out from here to those handlers. run_event walks through the script, raise turns one entry into
// calls on the handlers, and the outcome is recorded afterwards. Handlers are held by strong
// references until close() lets them go.
class WebView final
    : public ComObject<ICoreWebView2_22, ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3, ICoreWebView2_4,
                       ICoreWebView2_5, ICoreWebView2_6, ICoreWebView2_7, ICoreWebView2_8, ICoreWebView2_9,
                       ICoreWebView2_10, ICoreWebView2_11, ICoreWebView2_12, ICoreWebView2_13, ICoreWebView2_14,
                       ICoreWebView2_15, ICoreWebView2_16, ICoreWebView2_17, ICoreWebView2_18, ICoreWebView2_19,
                       ICoreWebView2_20, ICoreWebView2_21>,
      Counted {
 public:
  explicit WebView(ComPtr<ICoreWebView2Environment> environment)
      : environment_(std::move(environment)), settings_(make_com<Settings>()), profile_(make_com<Profile>()) {
    // The newest web view becomes the target of the script. This is a plain pointer without a
    // reference, so the destructor has to clear it.
    current_ = this;
  }
  ~WebView() override {
    // The comparison matters when web views overlap: if A is destroyed after B was created,
    // current_ already points at B and must stay.
    if (current_ == this) current_ = nullptr;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // Lets a script present a runtime without this interface, so the host has to take its path for
    // older ones. On refusal COM requires the out-pointer to be null. Other interfaces are
    // answered by the base class.
    if (Runtime::get().flag("no_webview22") && IsEqualIID(riid, ICoreWebView2_22::iid)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, object);
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    Runtime::get().call("WebView.get_Settings");
    // Below, a temporary ComPtr takes a second reference and detach() gives it to the caller,
    // while settings_ keeps its own. get_Environment and get_Profile hand out their objects in the
    // same way.
    if (!settings) return E_POINTER;
    *settings = ComPtr<ICoreWebView2Settings>(settings_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = co_task_copy(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return add("NavigationStarting", navigation_starting_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
    // Only recorded: the token is not looked up, and handlers leave their list through close().
    Runtime::get().call("WebView.remove_NavigationStarting");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    // The script can make the runtime refuse it, as one that does not know the handler would.
    if (Runtime::get().flag("fail_content_loading")) {
      // This refusal is marked in the record and returns E_NOINTERFACE, whereas the general one in
      // add() returns E_FAIL.
      Runtime::get().call("WebView.add_ContentLoading", {{"handler", handler != nullptr}, {"refused", true}});
      return E_NOINTERFACE;
    }
    return add("ContentLoading", content_loading_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
    Runtime::get().call("WebView.remove_ContentLoading");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return add("PermissionRequested", permission_requested_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    Runtime::get().call("WebView.AddScriptToExecuteOnDocumentCreated",
                        {{"script", nullable(script)}, {"handler", handler != nullptr}});
    if (!script) return E_INVALIDARG;
    if (Runtime::get().refuses("WebView.AddScriptToExecuteOnDocumentCreated")) return E_FAIL;
    // The search comes after the refusal check, so a refused script contributes nothing. Scripted
    // messages and request headers later pass through with_bridge_key, which relies on what is
    // found here.
    Runtime::get().look_for_bridge_key(utf8(script));
    if (handler) {
      // The completion runs after this method has returned, when the host may have dropped its
      // pointer, so a reference travels with the posted work.
      auto kept = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(handler);
      // Ids run "script-1", "script-2" and so on within one web view. The counter moves only when
      // a handler is there to receive the id.
      const std::wstring id = L"script-" + std::to_wstring(++scripts_);
      // Posted instead of called directly: the real runtime also completes asynchronously, and a
      // host that is called back inside its own call could meet half-finished state.
      Runtime::get().post([kept, id] { kept->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    Runtime::get().call("WebView.ExecuteScript", {{"script", nullable(script)}, {"handler", handler != nullptr}});
    if (!script) return E_INVALIDARG;
    // Only the first 512 characters are kept, so large scripts do not pile up in memory. A text
    // named in "until_script" must therefore lie within them: of a script of 2000 characters the
    // last 1488 are not searched.
    executed_.push_back(utf8(std::wstring(script, std::min<std::size_t>(std::wcslen(script), 512)).c_str()));
    if (handler) {
      auto kept = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::retain(handler);
      // No script is run. The answer is the JSON text null, which is also what WebView2 reports
      // for a script without a result.
      Runtime::get().post([kept] { kept->Invoke(S_OK, L"null"); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return add("WebMessageReceived", web_message_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return add("NewWindowRequested", new_window_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return add("WebResourceRequested", resource_requested_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) override {
    Runtime::get().call("WebView.AddWebResourceRequestedFilter",
                        {{"uri", nullable(uri)}, {"context", static_cast<int>(context)}});
    if (!uri) return E_INVALIDARG;
    if (Runtime::get().refuses("WebView.AddWebResourceRequestedFilter")) return E_FAIL;
    // Only the pattern is kept. The context is in the log, but raise_request matches by address
    // alone.
    filters_.emplace_back(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return add("WindowCloseRequested", close_requested_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override {
    if (!environment) return E_POINTER;
    *environment = ComPtr<ICoreWebView2Environment>(environment_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) override {
    Runtime::get().call("WebView.get_Profile");
    if (!profile) return E_POINTER;
    *profile = ComPtr<ICoreWebView2Profile>(profile_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, WebResourceContext context, WebResourceRequestSourceKinds kinds) override {
    Runtime::get().call("WebView.AddWebResourceRequestedFilterWithRequestSourceKinds",
                        {{"uri", nullable(uri)},
                         {"context", static_cast<int>(context)},
                         {"source_kinds", static_cast<unsigned>(kinds)}});
    if (!uri) return E_INVALIDARG;
    if (Runtime::get().refuses("WebView.AddWebResourceRequestedFilterWithRequestSourceKinds")) return E_FAIL;
    // Joins the same list as the patterns of the older method, so either call makes a request
    // match. The source kinds are logged and play no part in matching.
    filters_.emplace_back(uri);
    return S_OK;
  }
  // The overrides from here on have to exist even though the host should not call them, because a
  // class with a pure virtual method left over cannot be created. If the host starts to need one,
  // replace its line with a real implementation. These entries are logged under the interface's
  // name, the implemented methods under "WebView.".
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, NavigateToString, (LPCWSTR))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, add_SourceChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_SourceChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, add_HistoryChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_HistoryChanged, (EventRegistrationToken))
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown* handler, EventRegistrationToken* token) override {
    // The interface passes this handler as a bare IUnknown, so add_unknown has to ask it for the
    // typed interface before it can be invoked.
    return add_unknown("NavigationCompleted", navigation_completed_, handler, token);
  }
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_NavigationCompleted, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, add_FrameNavigationStarting,
                          (ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_FrameNavigationStarting, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, add_FrameNavigationCompleted, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_FrameNavigationCompleted, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, add_ScriptDialogOpening, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_ScriptDialogOpening, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_PermissionRequested, (EventRegistrationToken))
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(IUnknown* handler, EventRegistrationToken* token) override {
    return add_unknown("ProcessFailed", process_failed_, handler, token);
  }
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_ProcessFailed, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, CapturePreview, (INT32, IStream*, IUnknown*))
  HRESULT STDMETHODCALLTYPE Reload() override {
    // Records the address that would be loaded again. No navigation event follows by itself; a
    // script that wants one lists "navigation-completed".
    Runtime::get().call("WebView.Reload", {{"uri", utf8(source_.c_str())}});
    return closed_ ? E_UNEXPECTED : S_OK;
  }
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, PostWebMessageAsJson, (LPCWSTR))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, PostWebMessageAsString, (LPCWSTR))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_WebMessageReceived, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, CallDevToolsProtocolMethod, (LPCWSTR, LPCWSTR, IUnknown*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, get_BrowserProcessId, (UINT32*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, get_CanGoBack, (BOOL*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, get_CanGoForward, (BOOL*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, GoBack, ())
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, GoForward, ())
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, GetDevToolsProtocolEventReceiver, (LPCWSTR, IUnknown**))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, Stop, ())
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_NewWindowRequested, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, add_DocumentTitleChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_DocumentTitleChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, get_DocumentTitle, (LPWSTR*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, AddHostObjectToScript, (LPCWSTR, void*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, RemoveHostObjectFromScript, (LPCWSTR))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, OpenDevToolsWindow, ())
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, add_ContainsFullScreenElementChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_ContainsFullScreenElementChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, get_ContainsFullScreenElement, (BOOL*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_WebResourceRequested, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, RemoveWebResourceRequestedFilter, (LPCWSTR, WebResourceContext))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2, remove_WindowCloseRequested, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_2, add_WebResourceResponseReceived, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_2, remove_WebResourceResponseReceived, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_2, NavigateWithWebResourceRequest, (ICoreWebView2WebResourceRequest*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_2, add_DOMContentLoaded, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_2, remove_DOMContentLoaded, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_2, get_CookieManager, (IUnknown**))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_3, TrySuspend, (IUnknown*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_3, Resume, ())
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_3, get_IsSuspended, (BOOL*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_3, SetVirtualHostNameToFolderMapping, (LPCWSTR, LPCWSTR, INT32))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping, (LPCWSTR))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_4, add_FrameCreated, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_4, remove_FrameCreated, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_4, add_DownloadStarting, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_4, remove_DownloadStarting, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_5, add_ClientCertificateRequested, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_5, remove_ClientCertificateRequested, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_6, OpenTaskManagerWindow, ())
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_7, PrintToPdf, (LPCWSTR, IUnknown*, IUnknown*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_8, add_IsMutedChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_8, remove_IsMutedChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_8, get_IsMuted, (BOOL*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_8, put_IsMuted, (BOOL))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_8, add_IsDocumentPlayingAudioChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_8, remove_IsDocumentPlayingAudioChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_8, get_IsDocumentPlayingAudio, (BOOL*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_9, add_IsDefaultDownloadDialogOpenChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_9, remove_IsDefaultDownloadDialogOpenChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_9, get_IsDefaultDownloadDialogOpen, (BOOL*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_9, OpenDefaultDownloadDialog, ())
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_9, CloseDefaultDownloadDialog, ())
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_9, get_DefaultDownloadDialogCornerAlignment, (INT32*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_9, put_DefaultDownloadDialogCornerAlignment, (INT32))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_9, get_DefaultDownloadDialogMargin, (POINT*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_9, put_DefaultDownloadDialogMargin, (POINT))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_10, add_BasicAuthenticationRequested, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_10, remove_BasicAuthenticationRequested, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_11, CallDevToolsProtocolMethodForSession,
                          (LPCWSTR, LPCWSTR, LPCWSTR, IUnknown*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_11, add_ContextMenuRequested, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_11, remove_ContextMenuRequested, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_12, add_StatusBarTextChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_12, remove_StatusBarTextChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_12, get_StatusBarText, (LPWSTR*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_14, add_ServerCertificateErrorDetected, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_14, remove_ServerCertificateErrorDetected, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_14, ClearServerCertificateErrorActions, (IUnknown*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_15, add_FaviconChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_15, remove_FaviconChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_15, get_FaviconUri, (LPWSTR*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_15, GetFavicon, (INT32, IUnknown*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_16, Print, (IUnknown*, IUnknown*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_16, ShowPrintUI, (INT32))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_16, PrintToPdfStream, (IUnknown*, IUnknown*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_17, PostSharedBufferToScript, (IUnknown*, INT32, LPCWSTR))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_18, add_LaunchingExternalUriScheme, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_18, remove_LaunchingExternalUriScheme, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_19, get_MemoryUsageTargetLevel, (INT32*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_19, put_MemoryUsageTargetLevel, (INT32))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_20, get_FrameId, (UINT32*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_21, ExecuteScriptWithResult, (LPCWSTR, IUnknown*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2_22, RemoveWebResourceRequestedFilterWithRequestSourceKinds,
                          (LPCWSTR, WebResourceContext, WebResourceRequestSourceKinds))

  // Controller::Close: the runtime lets go of every handler and the page ends.
  void close() {
    // Set before the handlers are released, as a release can run host code. run_event and
    // raise_flood look at this flag and stop.
    closed_ = true;
    // Clearing a list releases the host's handlers, which may themselves hold the host's objects
    // and keep them alive. Event loops that are running at this moment are not disturbed, as they
    // go through a copy of their list.
    navigation_starting_.clear();
    content_loading_.clear();
    permission_requested_.clear();
    web_message_.clear();
    new_window_.clear();
    resource_requested_.clear();
    close_requested_.clear();
    navigation_completed_.clear();
    process_failed_.clear();
    // Gives back the reference to the environment, so a closed web view that the host still holds
    // does not keep it alive.
    environment_.reset();
  }

 private:
  template <class Handler>
  HRESULT add(const char* event, std::vector<ComPtr<Handler>>& list, Handler* handler, EventRegistrationToken* token) {
    // Logged before the checks, so an attempt with a null handler or one that the script refuses
    // is visible as well.
    Runtime::get().call(std::string("WebView.add_") + event, {{"handler", handler != nullptr}});
    if (!handler || !token) return E_INVALIDARG;
    if (Runtime::get().refuses(std::string("WebView.add_") + event)) return E_FAIL;
    // The handler pointer is only borrowed from the host, so the list takes a reference of its
    // own.
    list.push_back(ComPtr<Handler>::retain(handler));
    // The token is the position counted from 1: the first handler of an event gets 1, the second
    // 2. It is thus not 0, the value of a token that was never filled in.
    token->value = static_cast<INT64>(list.size());
    return S_OK;
  }
  // Handlers declared as IUnknown in the interface: the double asks each for the handler interface it needs.
  template <class Handler>
  HRESULT add_unknown(const char* event, std::vector<ComPtr<Handler>>& list, IUnknown* handler,
                      EventRegistrationToken* token) {
    ComPtr<Handler> typed;
    // An object that does not offer the needed interface is treated like a null handler: it is
    // logged as "handler": false and answered with E_INVALIDARG.
    if (handler && FAILED(handler->QueryInterface(Handler::iid, typed.put_void()))) typed.reset();
    Runtime::get().call(std::string("WebView.add_") + event, {{"handler", typed.get() != nullptr}});
    if (!typed || !token) return E_INVALIDARG;
    if (Runtime::get().refuses(std::string("WebView.add_") + event)) return E_FAIL;
    // Moved, not retained again: QueryInterface already added the reference that the list now
    // owns.
    list.push_back(std::move(typed));
    token->value = static_cast<INT64>(list.size());
    return S_OK;
  }
  // The script runs once per process, on the latest web view: one created again after its browser went away
  // takes it over.
  static void run_event(std::size_t index);
  void raise(const json& event);
  void raise_request(const json& event);
  void raise_flood(const json& event);

  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<Settings> settings_;
  ComPtr<Profile> profile_;
  std::wstring source_;
  std::vector<std::wstring> filters_;
  std::vector<ComPtr<ICoreWebView2NavigationStartingEventHandler>> navigation_starting_;
  std::vector<ComPtr<ICoreWebView2ContentLoadingEventHandler>> content_loading_;
  // Numbers the scripted navigations of this web view from 1. It advances when the script raises
  // one, not when the host calls Navigate.
  UINT64 next_navigation_ = 1;
  std::vector<ComPtr<ICoreWebView2PermissionRequestedEventHandler>> permission_requested_;
  std::vector<ComPtr<ICoreWebView2WebMessageReceivedEventHandler>> web_message_;
  std::vector<ComPtr<ICoreWebView2NewWindowRequestedEventHandler>> new_window_;
  std::vector<ComPtr<ICoreWebView2WebResourceRequestedEventHandler>> resource_requested_;
  std::vector<ComPtr<ICoreWebView2WindowCloseRequestedEventHandler>> close_requested_;
  std::vector<ComPtr<ICoreWebView2NavigationCompletedEventHandler>> navigation_completed_;
  std::vector<ComPtr<ICoreWebView2ProcessFailedEventHandler>> process_failed_;
  static inline WebView* current_ = nullptr;
  // Shared by the process. Navigate exchanges it for true and sees the old value, so only the
  // first navigation of the run schedules event 0; a web view created later carries on with the
  // script instead of starting it again.
  static inline bool script_started_ = false;
  // Counts calls of Navigate with an address over all web views, for "until_navigations".
  static inline std::size_t navigations_ = 0;
  // The start of each script run in the page.
  std::vector<std::string> executed_;
  int scripts_ = 0;
  bool closed_ = false;

 public:
  // The host's top-level window, filled in by the controller right after construction. The
  // scripted window events act on it.
  HWND root_window = nullptr;
};

// Loads nothing: it stores the address and sets off the script at the first call. Starting,
// loading and completion events come only from script entries, so a test decides when and how a
// navigation ends.
HRESULT WebView::Navigate(LPCWSTR uri) {
  Runtime::get().call("WebView.Navigate", {{"uri", nullable(uri)}});
  if (!uri) return E_INVALIDARG;
  source_ = uri;
  ++navigations_;
  // The scripted events start after the first navigation.
  if (!std::exchange(script_started_, true)) Runtime::get().after(200, [] { run_event(0); });
  return S_OK;
}

// Handles one script entry and then schedules the next step, so the host's message loop runs in
// between. The callbacks carry only the index and not the web view; each step looks up the current
// one, which lets a new web view continue the script.
void WebView::run_event(std::size_t index) {
  // value() returns a copy, and binding it to a const reference keeps that copy alive to the end
  // of the function. The entry taken from it below stays valid while handlers run.
  const json& events = Runtime::get().script().value("events", json::array());
  // A handler may release the last outside reference to the web view during raise. This one keeps
  // the object alive until the step is over. With no web view at all there is nobody to send
  // events to, and the step ends.
  ComPtr<WebView> self = ComPtr<WebView>::retain(current_);
  if (!self) return;
  // Past the last entry, which is at once the case for a script without events. The finish is
  // recorded only for an open web view.
  if (index >= events.size()) {
    if (!self->closed_) Runtime::get().event("script-finished");
    return;
  }
  // Refers into the copy made above, so it must not outlive this call; that is why the callbacks
  // capture the index.
  const json& event = events[index];
  // An event may wait until a request is answered, a script containing a text has run, or the program has
  // navigated so many times (over every web view of the run).
  const std::string answer = event.value("until_answer", ""), script = event.value("until_script", "");
  const auto executed = [&](const std::string& text) {
    // Searches the stored beginnings of scripts run in this web view. Scripts run in an earlier
    // one do not count, unlike answers and navigations, which are kept for the whole process.
    return std::any_of(self->executed_.begin(), self->executed_.end(),
                       [&](const std::string& head) { return head.find(text) != std::string::npos; });
  };
  // The conditions that are given must all be met. One that is left out is empty or 0 and holds
  // nothing up. With "until_navigations" of 2, one navigation so far means waiting, and the second
  // lets the event go.
  const bool waiting = (!answer.empty() && !answered_requests().contains(answer)) ||
                       (!script.empty() && !executed(script)) ||
                       navigations_ < event.value("until_navigations", std::size_t{0});
  // Checked before closed_, so an entry waiting for the host to navigate again keeps trying while
  // the old web view is closed and the new one is not there yet.
  if (waiting) {
    // Tries the same index again after a short pause. There is no upper limit: a condition that is
    // never met keeps the script at this entry, and "script-finished" is not recorded.
    Runtime::get().after(50, [index] { run_event(index); });
    return;
  }
  if (self->closed_) return;
  // May run any host code, including one that closes the web view, which the next step then
  // notices.
  self->raise(event);
  // Scheduled after the handlers have returned, so the pause counts from the end of this event.
  // With the defaults, the second event comes 100 ms after the first one is done.
  Runtime::get().after(event.value("then_wait_ms", 100u), [index] { run_event(index + 1); });
}

// Turns one script entry into calls on the host. Most branches follow one pattern: build the
// arguments, invoke the handlers in order of registration, then read the host's decision from the
// arguments and record it. The record must come last, since the decision does not exist earlier.
void WebView::raise(const json& event) {
  const std::string type = event.value("type", "");
  const std::wstring uri = utf16(event.value("uri", ""));
  auto& runtime = Runtime::get();
  ComPtr<ICoreWebView2> sender = ComPtr<ICoreWebView2>::retain(this);
  if (type == "process-failed") {
    // A browser process that exits closes the web view, as the runtime does: the program hears it first.
    const int kind = event.value("kind", 0);
    auto args = make_com<ProcessFailedArgs>(kind);
    // Goes through a copy of the list because a handler may close the controller, which clears the
    // original, or register another handler, which may move its storage. The copy also keeps the
    // handlers alive during the loop.
    for (auto& handler : std::vector(process_failed_)) handler->Invoke(sender.get(), args.get());
    // The number of handlers is taken after the loop, so it is 0 if one of them closed the
    // controller.
    runtime.event("process-failed", {{"kind", kind}, {"handlers", process_failed_.size()}});
    // Only after the handlers were told, because close() empties their list.
    if (kind == 0) close();
  } else if (type == "navigation-completed") {
    // The end of a main-frame navigation to the current address: started (when asked), its document or the
    // runtime's error page, then the completion.
    const UINT64 id = next_navigation_++;
    const bool success = event.value("success", true);
    // Off unless asked for; a script then sends only the loading and completion parts.
    if (event.value("starting", false)) {
      auto args = make_com<NavigationStartingArgs>(source_, id);
      for (auto& handler : std::vector(navigation_starting_)) handler->Invoke(sender.get(), args.get());
    }
    // Both outcomes raise ContentLoading, since a failed navigation shows a document too, the
    // error page. The host tells them apart through get_IsErrorPage.
    if (success) {
      auto loading = make_com<ContentLoadingArgs>(id);
      for (auto& handler : std::vector(content_loading_)) handler->Invoke(sender.get(), loading.get());
    } else {
      auto loading = make_com<ErrorPageLoadingArgs>(id);
      for (auto& handler : std::vector(content_loading_)) handler->Invoke(sender.get(), loading.get());
    }
    // Carries the same id as the loading event above. Statuses that the script leaves out are 0.
    auto args = make_com<NavigationCompletedArgs>(success, event.value("status", 0), event.value("http_status", 0), id);
    for (auto& handler : std::vector(navigation_completed_)) handler->Invoke(sender.get(), args.get());
    runtime.event("navigation-completed", {{"uri", utf8(source_.c_str())}, {"success", success}});
  } else if (type == "navigation-starting") {
    // A navigation that "commits" brings a new document, which the runtime announces before any of its content
    // loads; one that does not (a download, an answer without content, a stopped one) leaves the page as it was.
    const UINT64 id = next_navigation_++;
    // Uses the address from the script and leaves source_ alone, because a navigation that has
    // only started has not changed the page yet.
    auto args = make_com<NavigationStartingArgs>(uri, id);
    for (auto& handler : std::vector(navigation_starting_)) handler->Invoke(sender.get(), args.get());
    // Read after the last handler, so it is the final word of all of them.
    const bool cancelled = args->cancel_ != FALSE;
    runtime.event("navigation-starting", {{"uri", utf8(uri.c_str())}, {"cancelled", cancelled}});
    // Both conditions are needed: a cancelled navigation leaves the page as it was even when the
    // script says that it commits.
    if (event.value("commits", false) && !cancelled) {
      // Set before ContentLoading is raised, so a handler that asks for the source already gets
      // the new address.
      source_ = uri;
      auto loading = make_com<ContentLoadingArgs>(id);
      for (auto& handler : std::vector(content_loading_)) handler->Invoke(sender.get(), loading.get());
      runtime.event("content-loading", {{"uri", utf8(uri.c_str())}, {"handlers", content_loading_.size()}});
    }
  } else if (type == "resize-window") {
    // The host's window resized from outside, as a user would: its events go to the page's listeners, if any.
    SetWindowPos(root_window, nullptr, 0, 0, event.value("width", 900), event.value("height", 700),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // SetWindowPos sends its size messages before it returns, so bounds that the host sets in
    // answer to them stand before this entry in the log.
    runtime.event("window-resized");
  } else if (type == "new-window") {
    auto args = make_com<NewWindowArgs>(uri);
    for (auto& handler : std::vector(new_window_)) handler->Invoke(sender.get(), args.get());
    runtime.event("new-window", {{"uri", utf8(uri.c_str())},
                                 {"handled", static_cast<bool>(args->handled_)},
                                 {"new_window_given", args->new_window_given_}});
  } else if (type == "permission") {
    // A fresh object for each request, so a decision on one permission does not leak into the
    // next.
    auto args = make_com<PermissionArgs>(uri, event.value("kind", 0));
    for (auto& handler : std::vector(permission_requested_)) handler->Invoke(sender.get(), args.get());
    runtime.event("permission", {{"uri", utf8(uri.c_str())}, {"state", static_cast<int>(args->state_)}});
  } else if (type == "web-message") {
    json message = event.value("message", json());
    // Only a string message is passed through with_bridge_key; an object or number goes to the
    // host as the script has it.
    if (message.is_string()) message = runtime.with_bridge_key(message.get<std::string>());
    // "$FILLER" in the message stands for `filler_size` x.
    static constexpr std::string_view marker = "$FILLER";
    // Empty means that no marker was found. That differs from a marker at the very end, which
    // leaves an empty second part but still needs the filler.
    std::optional<std::string> after_filler;
    const auto filler = event.value("filler_size", std::size_t{0});
    if (filler > 0 && message.is_string()) {
      std::string text = message.get<std::string>();
      // Only the first marker is replaced. "a$FILLERb" with a filler_size of 3 is split into "a"
      // and "b", and the host receives "axxxb".
      if (const auto at = text.find(marker); at != std::string::npos) {
        after_filler = text.substr(at + marker.size());
        message = text.substr(0, at);
      }
    }
    auto args = make_com<WebMessageArgs>(utf16(event.value("source", "")), message);
    // Without a marker the message goes out unchanged, whatever filler_size says.
    if (after_filler) args->fill(filler, std::move(*after_filler));
    for (auto& handler : std::vector(web_message_)) handler->Invoke(sender.get(), args.get());
    runtime.event("web-message-delivered");
  } else if (type == "request") {
    // Records nothing here, because the outcome may come much later, when the host completes its
    // deferral.
    raise_request(event);
  } else if (type == "flood") {
    raise_flood(event);
  } else if (type == "close-requested") {
    // This event has no arguments, so the handlers get a null pointer.
    for (auto& handler : std::vector(close_requested_)) handler->Invoke(sender.get(), nullptr);
    runtime.event("close-requested");
  } else if (type == "close-window") {
    // Recorded first, as the message below is only queued: the host handles WM_CLOSE when its loop
    // reaches it, after this step has returned.
    runtime.event("close-window");
    PostMessageW(root_window, WM_CLOSE, 0, 0);
  } else if (type == "idle") {
    // Does nothing to the host. It is useful for its waiting conditions and for "then_wait_ms".
    runtime.event("idle");
  } else if (type == "memory") {
    // The reset comes before the reading, so the peak reported here starts from the present size.
    // "peak_reset" is false both when no reset was asked for and when it failed.
    const bool reset = event.value("reset_peak", false) && reset_peak_memory();
    const auto [working_set, peak] = memory_counters();
    runtime.event(
        "memory",
        {{"label", event.value("label", "")}, {"working_set", working_set}, {"peak", peak}, {"peak_reset", reset}});
  } else {
    // A misspelt type shows up in the log, and the script goes on with the next entry.
    runtime.event("unknown-script-event", {{"type", type}});
  }
}

// `count` copies of one request, ids "<id>-<n>", with the host's memory before, at its highest (sampled every
// `sample_every` requests) and after; calls are counted rather than logged meanwhile.
void WebView::raise_flood(const json& event) {
  auto& runtime = Runtime::get();
  const auto count = event.value("count", std::size_t{0});
  // At least 1, because the loop takes the remainder by this number and a 0 from the script would
  // divide by zero.
  const auto sample_every = std::max<std::size_t>(1, event.value("sample_every", std::size_t{1000}));
  const std::string id = event.value("id", std::string("flood"));
  // A copy of the whole entry, so address, method, headers and body settings are the same for each
  // request; only the id is replaced in the loop.
  json request = event;
  const std::size_t before = memory_in_use();
  std::size_t peak = before;
  // Switched on before the first request, since writing a log line per call would cost time and
  // memory of its own and blur the measurement.
  runtime.count_calls(true);
  // Stops early if a handler closes the web view. A count of 0 skips the loop, and the summary is
  // still written.
  for (std::size_t i = 0; i < count && !closed_; ++i) {
    request["id"] = id + "-" + std::to_string(i);
    raise_request(request);
    // Samples at index 0 and at each multiple: 2500 requests with the default of 1000 are sampled
    // after numbers 0, 1000 and 2000. The reading after the loop covers the rest.
    if (i % sample_every == 0) peak = std::max(peak, memory_in_use());
  }
  // Taken before the summary is built. It also enters the peak below, so the peak is not smaller
  // than the final value.
  const std::size_t after = memory_in_use();
  runtime.count_calls(false);
  runtime.event("flood", {{"id", id},
                          {"count", count},
                          {"memory_before", before},
                          {"memory_peak", std::max(peak, after)},
                          {"memory_after", after},
                          {"outstanding", outstanding_requests().size()},
                          {"calls", runtime.call_counts()}});
}

void WebView::raise_request(const json& event) {
  const std::string id = event.value("id", "");
  const std::wstring uri = utf16(event.value("uri", ""));
  bool matched = false;
  // One matching pattern is enough. Without filters nothing matches, so the host sees a request
  // only if it registered both a handler and a filter that covers the address.
  for (const auto& filter : filters_) matched = matched || glob_match(filter.c_str(), uri.c_str());
  if (!matched) {
    // The handlers are not called at all in this case, as with the real runtime, where such a
    // request goes straight to the network.
    Runtime::get().event("request-not-intercepted", {{"id", id}});
    return;
  }
  HeaderList headers;
  // Each header is a pair of the form [name, value]. at() throws on a shorter entry rather than
  // reading past it.
  for (const auto& header : event.value("headers", json::array())) {
    // Values, but not names, pass through with_bridge_key, so a scripted request can carry the key
    // that was found in the host's injected script.
    headers.emplace_back(utf16(header.at(0).get<std::string>()),
                         utf16(Runtime::get().with_bridge_key(header.at(1).get<std::string>())));
  }
  // Fields left out of the script give a GET with no headers, no body and no planned failure.
  auto request = make_com<Request>(uri, utf16(event.value("method", "GET")), std::move(headers),
                                   event.value("body", std::string()), event.value("body_size", std::size_t{0}),
                                   event.value("fail_uri", false), event.value("json_text_size", std::size_t{0}));
  auto args = make_com<RequestedEventArgs>(std::move(request), id, event.value("fail_request", false),
                                           event.value("fail_responses", 0));
  ComPtr<ICoreWebView2> sender = ComPtr<ICoreWebView2>::retain(this);
  // The handlers share one arguments object, so they act on the same request and the same
  // response.
  for (auto& handler : std::vector(resource_requested_)) handler->Invoke(sender.get(), args.get());
  // Must follow the last handler: only then is it known whether the request was answered, deferred
  // or left alone. A host that took a deferral keeps the arguments alive through it after this
  // method ends.
  args->handler_returned();
}

// --- the controller -----------------------------------------------------------------------------------------------

class Controller final : public ComObject<ICoreWebView2Controller4, ICoreWebView2Controller, ICoreWebView2Controller2,
                                          ICoreWebView2Controller3>,
                         Counted {
 public:
  Controller(ComPtr<ICoreWebView2Environment> environment, HWND parent)
      : parent_(parent), webview_(make_com<WebView>(std::move(environment))) {
    // The parent may itself be a child window. Resizing and closing in the script are meant for
    // the top-level window, which GA_ROOT finds.
    webview_->root_window = GetAncestor(parent, GA_ROOT);
    // The runtime's own window inside the host's, as the real one has.
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"RuntimeDoubleHostWindow";
    // For a second controller in the process this fails because the class exists already. That
    // does no harm: the window below is created from the first registration, so the result is not
    // checked.
    RegisterClassExW(&window_class);
    RECT client{};
    // A client rectangle starts at 0,0, so its right and bottom are also the width and height used
    // for the new window.
    GetClientRect(parent, &client);
    host_window_ = CreateWindowExW(0, L"RuntimeDoubleHostWindow", L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                   client.bottom, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~Controller() override {
    // For a controller that is released without Close. The window is a child and goes away with
    // its parent, so it may be gone already; IsWindow guards against destroying it twice.
    if (host_window_ && IsWindow(host_window_)) DestroyWindow(host_window_);
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    return visible ? (*visible = visible_, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    Runtime::get().call("Controller.put_IsVisible", {{"value", static_cast<bool>(visible)}});
    visible_ = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return bounds ? (*bounds = bounds_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    Runtime::get().call("Controller.put_Bounds", {{"value", rect_json(bounds)}});
    bounds_ = bounds;
    // Null after Close or when the window could not be created. The bounds are edges, so they are
    // turned into a size: {10,20,810,620} moves the window to 10,20 and makes it 800 by 600.
    if (host_window_)
      MoveWindow(host_window_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) override {
    Runtime::get().call("Controller.MoveFocus", {{"reason", static_cast<int>(reason)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    return parent ? (*parent = parent_, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    Runtime::get().call("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    json outstanding = json::array();
    // Gathered before anything is closed, so the log shows which requests the host left unanswered
    // when it shut down. The set yields the ids in sorted order.
    for (const auto& id : outstanding_requests()) outstanding.push_back(id);
    // Logged on each call, so a test can count repeated closes; the work below is done once.
    Runtime::get().call("Controller.Close", {{"outstanding_requests", outstanding}});
    if (closed_) return S_OK;
    // Set before the teardown, because releasing handlers and destroying the window can call back
    // into the host, and a nested Close then returns at the check above.
    closed_ = true;
    // Releases the host's handlers first, so no scripted event reaches the host while its window
    // is being taken down.
    webview_->close();
    if (host_window_ && IsWindow(host_window_)) DestroyWindow(host_window_);
    host_window_ = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    Runtime::get().call("Controller.get_CoreWebView2");
    // After Close the host gets a null pointer together with E_UNEXPECTED, even if it still holds
    // the controller.
    if (!webview) return E_POINTER;
    *webview = closed_ ? nullptr : ComPtr<ICoreWebView2>(webview_).detach();
    return closed_ ? E_UNEXPECTED : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override {
    return value ? (*value = allow_drop_, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
    Runtime::get().call("Controller.put_AllowExternalDrop", {{"value", static_cast<bool>(value)}});
    if (Runtime::get().refuses("Controller.put_AllowExternalDrop")) return E_FAIL;
    allow_drop_ = value;
    return S_OK;
  }
  // These overrides complete the class in the same way as those of the web view: a call is logged
  // as unexpected and fails with E_NOTIMPL.
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, get_ZoomFactor, (double*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, put_ZoomFactor, (double))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, add_ZoomFactorChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, remove_ZoomFactorChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, SetBoundsAndZoomFactor, (RECT, double))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, add_MoveFocusRequested, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, remove_MoveFocusRequested, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, add_GotFocus, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, remove_GotFocus, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, add_LostFocus, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, remove_LostFocus, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, add_AcceleratorKeyPressed, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, remove_AcceleratorKeyPressed, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller, put_ParentWindow, (HWND))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller2, get_DefaultBackgroundColor, (Color*))
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color value) override {
    // Logged as an array in the order alpha, red, green, blue. The colour is not kept. An alpha of
    // 128 is rejected with E_INVALIDARG, but the call is in the log all the same.
    Runtime::get().call("Controller.put_DefaultBackgroundColor", {{"value", {value.A, value.R, value.G, value.B}}});
    // As the runtime: only opaque or fully transparent.
    return value.A == 0 || value.A == 255 ? S_OK : E_INVALIDARG;
  }
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller3, get_RasterizationScale, (double*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller3, put_RasterizationScale, (double))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller3, get_ShouldDetectMonitorScaleChanges, (BOOL*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller3, put_ShouldDetectMonitorScaleChanges, (BOOL))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller3, add_RasterizationScaleChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller3, remove_RasterizationScaleChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller3, get_BoundsMode, (BoundsMode*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Controller3, put_BoundsMode, (BoundsMode))

 private:
  HWND parent_;
  HWND host_window_ = nullptr;
  // The controller's own reference to its web view. It stays after Close, so a closed web view
  // remains a valid object until the controller goes.
  ComPtr<WebView> webview_;
  BOOL visible_ = FALSE;
  BOOL allow_drop_ = TRUE;
  RECT bounds_{};
  bool closed_ = false;
};

// --- the environment ----------------------------------------------------------------------------------------------

class Environment final
    : public ComObject<ICoreWebView2Environment10, ICoreWebView2Environment, ICoreWebView2Environment2,
                       ICoreWebView2Environment3, ICoreWebView2Environment4, ICoreWebView2Environment5,
                       ICoreWebView2Environment6, ICoreWebView2Environment7, ICoreWebView2Environment8,
                       ICoreWebView2Environment9>,
      Counted {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // Hides the interface that offers controller options, so a script can make the host fall back
    // to the plain creation method.
    if (Runtime::get().flag("no_environment10") && IsEqualIID(riid, ICoreWebView2Environment10::iid)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, object);
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    Runtime::get().call("Environment.CreateCoreWebView2Controller", {{"parent_is_window", IsWindow(parent) != 0}});
    return create_controller(parent, handler);
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    Runtime::get().call("Environment.CreateWebResourceResponse",
                        {{"status", status}, {"reason", nullable(reason)}, {"headers", nullable(headers)}});
    // Checked after logging. Below, a null reason or header text becomes an empty string, since a
    // wstring cannot be built from null.
    if (!response) return E_POINTER;
    *response =
        make_com<Response>(ComPtr<IStream>::retain(content), status, reason ? reason : L"", headers ? headers : L"")
            .detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    Runtime::get().call("Environment.get_BrowserVersionString");
    if (!version) return E_POINTER;
    *version = co_task_copy(L"138.0.3351.48");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
    Runtime::get().call("Environment.CreateCoreWebView2ControllerOptions");
    // Each call makes new options that belong to the caller, so choices made for one controller do
    // not affect another.
    if (!options) return E_POINTER;
    *options = make_com<ControllerOptions>().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerWithOptions(HWND parent, ICoreWebView2ControllerOptions* options,
                                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    json details = {{"parent_is_window", IsWindow(parent) != 0}};
    // Only the double's own class has describe(). A null pointer or another implementation makes
    // the cast give null, and the record then has no "options" field.
    if (auto* ours = dynamic_cast<ControllerOptions*>(options)) details["options"] = ours->describe();
    Runtime::get().call("Environment.CreateCoreWebView2ControllerWithOptions", details);
    return create_controller(parent, handler);
  }
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment, add_NewBrowserVersionAvailable,
                          (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment, remove_NewBrowserVersionAvailable, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment2, CreateWebResourceRequest,
                          (LPCWSTR, LPCWSTR, IStream*, LPCWSTR, ICoreWebView2WebResourceRequest**))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment3, CreateCoreWebView2CompositionController, (HWND, IUnknown*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment3, CreateCoreWebView2PointerInfo, (IUnknown**))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment4, GetAutomationProviderForWindow, (HWND, IUnknown**))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment5, add_BrowserProcessExited, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment5, remove_BrowserProcessExited, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment6, CreatePrintSettings, (IUnknown**))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment7, get_UserDataFolder, (LPWSTR*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment8, add_ProcessInfosChanged, (IUnknown*, EventRegistrationToken*))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment8, remove_ProcessInfosChanged, (EventRegistrationToken))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment8, GetProcessInfos, (IUnknown**))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment9, CreateContextMenuItem, (LPCWSTR, IStream*, INT32, IUnknown**))
  NOLVA_DOUBLE_UNEXPECTED(ICoreWebView2Environment10, CreateCoreWebView2CompositionControllerWithOptions,
                          (HWND, ICoreWebView2ControllerOptions*, IUnknown*))

 private:
  // Both creation methods end here. Bad arguments fail at once through the return value; otherwise
  // the method returns S_OK and the controller comes later through the handler.
  HRESULT create_controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    if (!IsWindow(parent)) return E_INVALIDARG;
    // Handler and environment are both retained, as the host may release either before the delayed
    // work runs.
    auto kept = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
    ComPtr<ICoreWebView2Environment> self = ComPtr<ICoreWebView2Environment>::retain(this);
    auto complete = [kept, self, parent] {
      // Made only when the answer is due, so no window exists while a creation is being held back.
      // The reference here is local: the host has to take its own during Invoke, or the controller
      // is destroyed when this callback ends.
      auto controller = make_com<Controller>(self, parent);
      // Recorded before the handler runs, so it stands in the log ahead of the calls that the host
      // makes on the new controller.
      Runtime::get().event("controller-created");
      kept->Invoke(S_OK, controller.get());
    };
    // A cold runtime can take seconds; the script may hold the answer back that long.
    if (const unsigned hold = Runtime::get().script().value("hold_controller_ms", 0u)) {
      Runtime::get().event("controller-held");
      Runtime::get().after(hold, complete);
    } else {
      // Posted even without a delay, so the host is not called back before its own creation call
      // has returned.
      Runtime::get().post(complete);
    }
    return S_OK;
  }
};

#undef NOLVA_DOUBLE_UNEXPECTED

// Describes the options object the way the runtime would see it, by asking through its interfaces,
// and returns the result for the log. The entry point also uses it to decide whether the options
// are acceptable.
json read_options(IUnknown* unknown) {
  json described = {{"given", unknown != nullptr}};
  if (!unknown) return described;
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  // An object without the basic options interface is described by that fact alone; there are no
  // values to read from it.
  if (FAILED(unknown->QueryInterface(ICoreWebView2EnvironmentOptions::iid, options.put_void())) || !options) {
    described["environment_options"] = false;
    return described;
  }
  // Takes a small function for each getter, so reading, copying and freeing are written once. A
  // getter that fails is shown as the text "failed" and not mistaken for a null value.
  auto text = [](auto getter) -> json {
    // Starts as null because a failing getter may leave it untouched, and it is freed below in
    // either case.
    LPWSTR value = nullptr;
    const HRESULT hr = getter(&value);
    json out = SUCCEEDED(hr) ? nullable(value) : json("failed");
    // The text belongs to the caller under COM rules. It is freed after it went into the JSON
    // value; CoTaskMemFree accepts null.
    CoTaskMemFree(value);
    return out;
  };
  described["additional_browser_arguments"] =
      text([&](LPWSTR* v) { return options->get_AdditionalBrowserArguments(v); });
  described["language"] = text([&](LPWSTR* v) { return options->get_Language(v); });
  described["target_compatible_browser_version"] =
      text([&](LPWSTR* v) { return options->get_TargetCompatibleBrowserVersion(v); });
  // Starts as TRUE, so a getter that writes nothing does not look like a host that switched single
  // sign-on off.
  BOOL single_sign_on = TRUE;
  options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on);
  described["allow_single_sign_on"] = static_cast<bool>(single_sign_on);
  // Which of the later, separate option interfaces the object offers (ours offers none).
  const IID later[] = {
      {0xff85c98a, 0x1ba7, 0x4a6b, {0x90, 0xc8, 0x2b, 0x75, 0x2c, 0x89, 0xe9, 0xe2}},
      {0x4a5c436e, 0xa9e3, 0x4a2e, {0x89, 0xc3, 0x91, 0x0d, 0x35, 0x13, 0xf5, 0xcc}},
      {0xac52d13f, 0x0d38, 0x475a, {0x9d, 0xca, 0x87, 0x65, 0x80, 0xd6, 0x79, 0x3e}},
      {0x0ae35d64, 0xc47f, 0x4464, {0x81, 0x4e, 0x25, 0x9c, 0x34, 0x5d, 0x15, 0x01}},
      {0x57d29cc3, 0xc84f, 0x42a0, {0xb0, 0xe2, 0xef, 0xfb, 0xd5, 0xe1, 0x79, 0xde}},
      {0xc48d539f, 0xe39f, 0x441c, {0xae, 0x68, 0x1f, 0x66, 0xe5, 0x70, 0xbd, 0xc5}},
      {0x7c7ecf51, 0xe918, 0x5caf, {0x85, 0x3c, 0xe9, 0xa2, 0xbc, 0xc2, 0x77, 0x75}},
  };
  // Starts as an array, so that "none offered" is logged as [] and not as null.
  json offered = json::array();
  for (std::size_t i = 0; i < std::size(later); ++i) {
    ComPtr<IUnknown> other;
    // The numbers start at 2, as the basic interface read above counts as the first: the first
    // entry of the list is logged as 2 and the seventh as 8.
    if (SUCCEEDED(unknown->QueryInterface(later[i], other.put_void())) && other) offered.push_back(i + 2);
  }
  described["later_interfaces"] = offered;
  return described;
}

}  // namespace

}  // namespace nolva::runtime_double

using nolva::runtime_double::Runtime;

// The runtime's environment entry point, as the loader calls it.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* environment_options,
    nolva::webview2::abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace nolva::runtime_double;
  auto& runtime = Runtime::get();
  // Comes before any work is posted: the host expects its callbacks on the thread that created the
  // environment.
  runtime.bind_to_current_thread();
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  // WebView2 needs a single-threaded apartment, so the log notes whether the host called from one.
  // If the query fails, for example because COM was not initialised, this is false.
  const bool single_threaded = SUCCEEDED(CoGetApartmentType(&apartment, &qualifier)) &&
                               (apartment == APTTYPE_STA || apartment == APTTYPE_MAINSTA);
  auto options = read_options(environment_options);
  runtime.call("CreateWebViewEnvironmentWithOptionsInternal", {{"check_running_instance", check_running_instance},
                                                               {"runtime_type", runtime_type},
                                                               {"user_data_folder", nullable(user_data_folder)},
                                                               {"options", options},
                                                               {"single_threaded_apartment", single_threaded}});
  // Checked after logging, so even a call without a handler leaves a record.
  if (!handler) return E_POINTER;
  // Options that are given must name a target version. A getter that returns null is rejected, and
  // so is an object without the options interface, whose missing entry reads as null here. Calling
  // without any options is accepted.
  if (options.value("target_compatible_browser_version", json()).is_null() && options.value("given", false)) {
    return E_INVALIDARG;
  }
  // Every creation fails, or (to fail a creation again) those after the first `fail_environment_after`.
  static std::size_t created = 0;
  // By default the largest possible number, so the count below does not reach it and no creation
  // fails on this account.
  const auto succeeding = runtime.script().value("fail_environment_after", ~std::size_t{0});
  // An HRESULT taken from the script as a number; 0 is S_OK and means success.
  HRESULT failure = runtime.script().value("fail_environment", 0);
  // Counts only calls that passed the checks above. With "fail_environment_after" of 1, the first
  // creation leaves the count at 1 and goes through; the second makes it 2 and fails with the
  // given code or E_FAIL.
  if (++created > succeeding) failure = runtime.script().value("fail_environment_again", E_FAIL);
  auto kept = ComPtr<nolva::webview2::abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
  // The result is decided now and captured by value, so a creation that is held back keeps its own
  // outcome even if another one starts meanwhile.
  auto complete = [kept, failure] {
    if (failure != 0) {
      Runtime::get().event("environment-failed", {{"hresult", failure}});
      // The failure reaches the host through the handler with a null environment, although the
      // entry point itself returned S_OK. The host has to check both places.
      kept->Invoke(failure, nullptr);
      return;
    }
    auto environment = nolva::webview2::make_com<Environment>();
    // Recorded before the handler runs, so calls made from inside it come later in the log.
    Runtime::get().event("environment-created");
    // The host must take its own reference during this call, because the local one is released
    // when the callback ends.
    kept->Invoke(S_OK, environment.get());
  };
  if (const unsigned hold = runtime.script().value("hold_environment_ms", 0u)) {
    // Shows in the log that the delay was asked for by the script, so a test can check what the
    // host does between this entry and the answer.
    runtime.event("environment-held");
    runtime.after(hold, complete);
  } else {
    // Posted even when there is no delay, so the handler does not run inside the host's own call.
    runtime.post(complete);
  }
  return S_OK;
}

// The runtime pins itself: a loader that asks may never unload it.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return S_FALSE; }
