#include "platform/webview2/web_view.hpp"

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shell/reason_phrase.hpp"
#include "platform/shell/scheme_address.hpp"
#include "platform/system/last_error.hpp"
#include "platform/webview2/abi/webview2.hpp"
#include "platform/webview2/browser_arguments.hpp"
#include "platform/webview2/com_object.hpp"
#include "platform/webview2/drop_target.hpp"
#include "platform/webview2/environment_options.hpp"
#include "platform/webview2/loader.hpp"
#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

namespace {

constexpr wchar_t kContainerClass[] = L"NolvaWebViewContainer";

Unexpected<Error> webview_error(HRESULT hr) { return fail("failed to create webview: " + error_text(hr)); }

// The configured data folder, or else the per-user local application data folder joined with the application
// identifier; empty when neither is known, and the runtime then keeps its data where it would by default.
std::wstring data_folder(const shell::WebViewSpec& view_spec) {
  if (view_spec.data_directory) return widen(*view_spec.data_directory);
  if (view_spec.app_identifier.empty()) return {};
  PWSTR base = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base)) && base) {
    folder = std::wstring(base) + L"\\" + widen(view_spec.app_identifier);
  }
  CoTaskMemFree(base);
  return folder;
}

// The runtime draws only opaque or fully transparent backgrounds; anything translucent becomes transparent.
abi::Color background_color(const config::Rgba& color) {
  return {static_cast<BYTE>(color.alpha == 255 ? 255 : 0), color.red, color.green, color.blue};
}

// The one answer to a request the host could not take or answer, whatever the reason.
shell::WebResponse request_failure_response() {
  constexpr std::string_view text = "request could not be handled";
  return {500, {{"Content-Type", "text/plain"}}, std::vector<std::uint8_t>(text.begin(), text.end())};
}

std::vector<std::uint8_t> read_all(IStream* stream) {
  std::vector<std::uint8_t> bytes;
  // Sized once from the stream's own length where it tells it, so a large body is never copied while it grows.
  STATSTG stat{};
  constexpr ULONGLONG kMostReserved = ULONGLONG{1} << 31;
  if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart <= kMostReserved) {
    bytes.reserve(static_cast<std::size_t>(stat.cbSize.QuadPart));
  }
  std::uint8_t chunk[16384];
  while (true) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(chunk, sizeof(chunk), &read);
    if (FAILED(hr)) break;
    bytes.insert(bytes.end(), chunk, chunk + read);
    if (hr != S_OK || read < sizeof(chunk)) break;
  }
  return bytes;
}

class WebView2WebView final : public shell::WebView, public std::enable_shared_from_this<WebView2WebView> {
 public:
  WebView2WebView(WebViewHost host, shell::WebViewSpec view_spec)
      : host_(std::move(host)), spec_(std::move(view_spec)) {}
  WebView2WebView(const WebView2WebView&) = delete;
  WebView2WebView& operator=(const WebView2WebView&) = delete;
  ~WebView2WebView() override;

  [[nodiscard]] const std::string& label() const override { return spec_.label; }
  [[nodiscard]] const std::string& window_label() const override { return host_.window_label; }
  void evaluate_script(std::string script) override;

  // Creates the container at once and starts the runtime's creation steps; `on_created` hears how they end,
  // unless the container goes first.
  void start(shell::WebViewCreated on_created);

 private:
  struct PendingRequest {
    ComPtr<abi::ICoreWebView2WebResourceRequestedEventArgs> args;
    ComPtr<abi::ICoreWebView2Deferral> deferral;
  };

  static LRESULT CALLBACK container_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK parent_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                           DWORD_PTR self);
  Expected<void> create_container();
  void create_environment();
  void create_controller();
  void environment_created(HRESULT result, abi::ICoreWebView2Environment* environment);
  void controller_created(HRESULT result, abi::ICoreWebView2Controller* controller);
  void finish_creation(Expected<void> created);
  Expected<void> configure();
  Expected<void> apply_settings();
  void apply_color_scheme();
  Expected<void> install_policies();
  void install_drop_target();
  Expected<void> install_bridge();
  Expected<void> install_schemes();
  void fit_to_container();
  LRESULT parent_resized(HWND window, WPARAM wparam, LPARAM lparam);
  void destroy_container();
  void close();
  [[nodiscard]] std::weak_ptr<WebView2WebView> weak() { return weak_from_this(); }

  HRESULT on_web_resource_requested(abi::ICoreWebView2WebResourceRequestedEventArgs* args);
  // False when the request could not be taken; `id` is then the pending number it got, or 0.
  bool take_request(abi::ICoreWebView2WebResourceRequestedEventArgs* args, std::uint64_t& id);
  void refuse_request(abi::ICoreWebView2WebResourceRequestedEventArgs* args, std::uint64_t id) noexcept;
  [[nodiscard]] ComPtr<abi::ICoreWebView2WebResourceResponse> make_response(const shell::WebResponse& response);
  void answer(std::uint64_t id, const shell::WebResponse& response);
  // Hands every script still waiting to the runtime, in order.
  void execute_waiting_scripts();
  void emit(const std::string& name, const std::string& payload) const;
  void new_document();

  WebViewHost host_;
  shell::WebViewSpec spec_;
  HWND container_ = nullptr;
  // Until creation ends: runs once, and never if the container is destroyed first.
  shell::WebViewCreated on_created_;
  bool ole_initialised_ = false;
  // The runtime's code for a failed environment or controller creation.
  HRESULT failure_code_ = S_OK;
  bool watching_parent_ = false;
  // Hidden from the runtime while the window is minimised.
  bool hidden_ = false;
  // Whether the page's document counts as replaced when a navigation starts rather than when one commits.
  bool forget_at_navigation_start_ = false;
  ComPtr<abi::ICoreWebView2Environment> environment_;
  ComPtr<abi::ICoreWebView2Controller> controller_;
  ComPtr<abi::ICoreWebView2> webview_;
  ComPtr<abi::ICoreWebView2ExecuteScriptCompletedHandler> script_done_;
  ComPtr<DropTarget> drop_target_;
  std::vector<HWND> drop_windows_;
  // Intercepted requests waiting for their one answer, by our own number.
  std::map<std::uint64_t, PendingRequest> pending_;
  // Requests the scheme's screen dropped, which must never be answered.
  std::vector<ComPtr<abi::ICoreWebView2Deferral>> dropped_;
  std::uint64_t next_request_ = 1;
  // Scripts from any thread wait here for the loop; the window's last events must reach the page before it closes.
  std::mutex scripts_mutex_;
  std::vector<std::string> waiting_scripts_;
  bool scripts_posted_ = false;
};

WebView2WebView::~WebView2WebView() {
  close();
  if (HWND container = std::exchange(container_, nullptr)) {
    SetWindowLongPtrW(container, GWLP_USERDATA, 0);
    DestroyWindow(container);
  }
}

void WebView2WebView::start(shell::WebViewCreated on_created) {
  on_created_ = std::move(on_created);
  // Drop targets need OLE on this thread; the shell has normally initialised it already (then this only counts).
  ole_initialised_ = SUCCEEDED(OleInitialize(nullptr));
  if (auto created = create_container(); !created) return finish_creation(std::move(created));
  create_environment();
}

void WebView2WebView::finish_creation(Expected<void> created) {
  auto on_created = std::exchange(on_created_, nullptr);
  if (!on_created) return;
  if (!created) {
    close();
    if (host_.on_failure) host_.on_failure(CreationFailure{failure_code_, data_folder(spec_)});
    return on_created(Unexpected(std::move(created).error()));
  }
  on_created(std::shared_ptr<shell::WebView>(shared_from_this()));
}

Expected<void> WebView2WebView::create_container() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (!GetClassInfoExW(instance, kContainerClass, &existing)) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &WebView2WebView::container_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    window_class.lpszClassName = kContainerClass;
    if (!RegisterClassExW(&window_class)) return webview_error(system::last_error_hresult());
  }
  RECT client{};
  GetClientRect(host_.parent, &client);
  container_ =
      CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                      client.right - client.left, client.bottom - client.top, host_.parent, nullptr, instance, this);
  if (!container_) return webview_error(system::last_error_hresult());
  // The runtime places its own popups (menus, pickers) from the parent's position, so it hears of every move.
  watching_parent_ = SetWindowSubclass(host_.parent, &WebView2WebView::parent_procedure, 1,
                                       reinterpret_cast<DWORD_PTR>(this)) != FALSE;
  return {};
}

// The runtime answers each creation step through the loop; the handlers keep this object alive until then. A
// container destroyed in the meantime (the user closed the window) leaves nobody to host the result.
void WebView2WebView::create_environment() {
  auto arguments = browser_arguments(spec_.browser_arguments, spec_.proxy_address);
  if (!arguments) return finish_creation(fail("failed to create webview: " + arguments.error().message));
  auto options = make_com<EnvironmentOptions>(widen(*arguments), user_interface_language());
  const std::wstring folder = data_folder(spec_);
  auto handler = make_callback<abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [self = shared_from_this()](HRESULT result, abi::ICoreWebView2Environment* environment) {
        self->environment_created(result, environment);
      });
  const HRESULT started =
      webview2::create_environment(nullptr, folder.empty() ? nullptr : folder.c_str(), options.get(), handler.get());
  if (FAILED(started)) {
    failure_code_ = started;
    finish_creation(webview_error(started));
  }
}

void WebView2WebView::environment_created(HRESULT result, abi::ICoreWebView2Environment* environment) {
  if (!container_ || !on_created_) return;
  if (SUCCEEDED(result) && !environment) result = E_POINTER;
  if (FAILED(result)) {
    failure_code_ = result;
    return finish_creation(webview_error(result));
  }
  environment_ = ComPtr<abi::ICoreWebView2Environment>::retain(environment);
  create_controller();
}

void WebView2WebView::create_controller() {
  auto handler = make_callback<abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [self = shared_from_this()](HRESULT result, abi::ICoreWebView2Controller* controller) {
        self->controller_created(result, controller);
      });
  HRESULT started = E_FAIL;
  // With controller options where the runtime has them: the private mode as configured, no profile name, no
  // script locale.
  if (auto environment10 = environment_.query<abi::ICoreWebView2Environment10>()) {
    ComPtr<abi::ICoreWebView2ControllerOptions> options;
    started = environment10->CreateCoreWebView2ControllerOptions(options.put());
    if (SUCCEEDED(started) && options) {
      options->put_IsInPrivateModeEnabled(spec_.private_mode ? TRUE : FALSE);
      started = environment10->CreateCoreWebView2ControllerWithOptions(container_, options.get(), handler.get());
    } else {
      started = environment_->CreateCoreWebView2Controller(container_, handler.get());
    }
  } else {
    started = environment_->CreateCoreWebView2Controller(container_, handler.get());
  }
  if (FAILED(started)) {
    failure_code_ = started;
    finish_creation(webview_error(started));
  }
}

void WebView2WebView::controller_created(HRESULT result, abi::ICoreWebView2Controller* controller) {
  auto value = ComPtr<abi::ICoreWebView2Controller>::retain(controller);
  if (!container_ || !on_created_) {
    if (value) value->Close();
    return;
  }
  if (SUCCEEDED(result) && !value) result = E_POINTER;
  if (FAILED(result)) {
    failure_code_ = result;
    return finish_creation(webview_error(result));
  }
  controller_ = std::move(value);
  finish_creation(configure());
}

Expected<void> WebView2WebView::configure() {
  if (HRESULT hr = controller_->get_CoreWebView2(webview_.put()); FAILED(hr) || !webview_) {
    return webview_error(FAILED(hr) ? hr : E_POINTER);
  }
  fit_to_container();
  if (spec_.background_color) {
    if (auto controller2 = controller_.query<abi::ICoreWebView2Controller2>()) {
      controller2->put_DefaultBackgroundColor(background_color(*spec_.background_color));
    }
  }
  hidden_ = IsIconic(host_.parent) != FALSE;
  controller_->put_IsVisible(hidden_ ? FALSE : TRUE);
  controller_->MoveFocus(abi::MoveFocusReason::programmatic);
  if (auto applied = apply_settings(); !applied) return applied;
  apply_color_scheme();
  if (auto installed = install_policies(); !installed) return installed;
  if (spec_.file_drop_handled_by_host) install_drop_target();
  if (auto installed = install_bridge(); !installed) return installed;
  if (auto installed = install_schemes(); !installed) return installed;
  if (HRESULT hr = webview_->Navigate(widen(spec_.start_url).c_str()); FAILED(hr)) return webview_error(hr);
  return {};
}

Expected<void> WebView2WebView::apply_settings() {
  ComPtr<abi::ICoreWebView2Settings> settings;
  if (HRESULT hr = webview_->get_Settings(settings.put()); FAILED(hr) || !settings) {
    return webview_error(FAILED(hr) ? hr : E_POINTER);
  }
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(TRUE);
  settings->put_IsZoomControlEnabled(spec_.zoom_control ? TRUE : FALSE);
  settings->put_AreDevToolsEnabled(spec_.devtools ? TRUE : FALSE);
  settings->put_IsScriptEnabled(TRUE);
  // Without a configured user agent the runtime's own stays; browser accelerator keys are left alone.
  if (spec_.user_agent) {
    if (auto settings2 = settings.query<abi::ICoreWebView2Settings2>()) {
      settings2->put_UserAgent(widen(*spec_.user_agent).c_str());
    }
  }
  if (auto settings4 = settings.query<abi::ICoreWebView2Settings4>()) {
    settings4->put_IsGeneralAutofillEnabled(spec_.general_autofill ? TRUE : FALSE);
  }
  if (auto settings5 = settings.query<abi::ICoreWebView2Settings5>()) {
    settings5->put_IsPinchZoomEnabled(spec_.zoom_control ? TRUE : FALSE);
  }
  if (auto settings6 = settings.query<abi::ICoreWebView2Settings6>()) settings6->put_IsSwipeNavigationEnabled(FALSE);
  if (auto settings9 = settings.query<abi::ICoreWebView2Settings9>()) {
    settings9->put_IsNonClientRegionSupportEnabled(TRUE);
  }
  return {};
}

void WebView2WebView::apply_color_scheme() {
  auto webview13 = webview_.query<abi::ICoreWebView2_13>();
  if (!webview13) return;
  ComPtr<abi::ICoreWebView2Profile> profile;
  if (FAILED(webview13->get_Profile(profile.put())) || !profile) return;
  profile->put_PreferredColorScheme(spec_.dark_theme ? abi::PreferredColorScheme::dark
                                                     : abi::PreferredColorScheme::light);
}

Expected<void> WebView2WebView::install_policies() {
  EventRegistrationToken token{};
  // Every navigation is allowed: nothing in the program objects to any address.
  auto navigation = make_callback<abi::ICoreWebView2NavigationStartingEventHandler>(
      [weak = weak()](abi::ICoreWebView2*, abi::ICoreWebView2NavigationStartingEventArgs*) {
        const auto self = weak.lock();
        if (self && self->forget_at_navigation_start_) self->new_document();
      });
  if (HRESULT hr = webview_->add_NavigationStarting(navigation.get(), &token); FAILED(hr)) return webview_error(hr);

  // The page's document is replaced only when a new one commits; a download, an answer without content or a
  // cancelled navigation raises no ContentLoading and leaves the page shown, listeners and all.
  auto content_loading = make_callback<abi::ICoreWebView2ContentLoadingEventHandler>(
      [weak = weak()](abi::ICoreWebView2*, abi::ICoreWebView2ContentLoadingEventArgs*) {
        if (const auto self = weak.lock()) self->new_document();
      });
  // A runtime that refuses the commit signal still gets a fresh registry per navigation.
  forget_at_navigation_start_ = FAILED(webview_->add_ContentLoading(content_loading.get(), &token));

  // New windows never open: handled, with no window given.
  auto new_window = make_callback<abi::ICoreWebView2NewWindowRequestedEventHandler>(
      [](abi::ICoreWebView2*, abi::ICoreWebView2NewWindowRequestedEventArgs* args) {
        return args ? args->put_Handled(TRUE) : E_POINTER;
      });
  if (HRESULT hr = webview_->add_NewWindowRequested(new_window.get(), &token); FAILED(hr)) return webview_error(hr);

  // Permission requests keep their default state, so the runtime asks the user.
  auto permission = make_callback<abi::ICoreWebView2PermissionRequestedEventHandler>(
      [](abi::ICoreWebView2*, abi::ICoreWebView2PermissionRequestedEventArgs*) {});
  if (HRESULT hr = webview_->add_PermissionRequested(permission.get(), &token); FAILED(hr)) return webview_error(hr);

  // A page closing itself takes the web view's container with it, on the next turn of the loop rather than
  // inside the runtime's own call.
  auto close_requested = make_callback<abi::ICoreWebView2WindowCloseRequestedEventHandler>(
      [weak = weak(), post = host_.post](abi::ICoreWebView2*, IUnknown*) {
        post([weak] {
          if (auto self = weak.lock()) self->destroy_container();
        });
      });
  if (HRESULT hr = webview_->add_WindowCloseRequested(close_requested.get(), &token); FAILED(hr)) {
    return webview_error(hr);
  }
  return {};
}

void WebView2WebView::install_drop_target() {
  if (auto controller4 = controller_.query<abi::ICoreWebView2Controller4>()) controller4->put_AllowExternalDrop(FALSE);
  if (!ole_initialised_) return;
  drop_target_ = make_com<DropTarget>(container_, [weak = weak()](const std::string& name, const std::string& payload) {
    if (auto self = weak.lock()) self->emit(name, payload);
  });
  // On the container and on every window of ours inside it (the runtime's own host windows). A window that
  // already has a drop target keeps it: that is the runtime's, which carries drags inside the page.
  std::vector<HWND> windows{container_};
  EnumChildWindows(
      container_,
      [](HWND child, LPARAM found) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(child, &process);
        if (process == GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    if (RegisterDragDrop(window, drop_target_.get()) == S_OK) drop_windows_.push_back(window);
  }
}

Expected<void> WebView2WebView::install_bridge() {
  EventRegistrationToken token{};
  auto message = make_callback<abi::ICoreWebView2WebMessageReceivedEventHandler>(
      [weak = weak()](abi::ICoreWebView2*, abi::ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        auto self = weak.lock();
        if (!self || !args || !self->spec_.on_message) return S_OK;
        std::string posted;
        {
          CoTaskString text;
          // window.ipc.postMessage takes one text; anything else posted to the runtime is not ours.
          if (FAILED(args->TryGetWebMessageAsString(text.put()))) return S_OK;
          // The runtime's UTF-16 copy, twice the message, goes before the host reads the message.
          posted = text.utf8();
        }
        CoTaskString source;
        args->get_Source(source.put());
        self->spec_.on_message(std::weak_ptr<shell::WebView>(self), source.utf8(), posted);
        return S_OK;
      });
  if (HRESULT hr = webview_->add_WebMessageReceived(message.get(), &token); FAILED(hr)) return webview_error(hr);
  // The script defining window.ipc comes first, then the bridge's scripts in their order.
  if (!spec_.ipc_script.empty()) {
    if (HRESULT hr = webview_->AddScriptToExecuteOnDocumentCreated(widen(spec_.ipc_script).c_str(), nullptr);
        FAILED(hr)) {
      return webview_error(hr);
    }
  }
  for (const auto& script : spec_.init_scripts) {
    if (HRESULT hr = webview_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr); FAILED(hr)) {
      return webview_error(hr);
    }
  }
  script_done_ = make_callback<abi::ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) {});
  return {};
}

Expected<void> WebView2WebView::install_schemes() {
  if (spec_.schemes.empty()) return {};
  EventRegistrationToken token{};
  auto requested = make_callback<abi::ICoreWebView2WebResourceRequestedEventHandler>(
      [weak = weak()](abi::ICoreWebView2*, abi::ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        auto self = weak.lock();
        return self && args ? self->on_web_resource_requested(args) : S_OK;
      });
  if (HRESULT hr = webview_->add_WebResourceRequested(requested.get(), &token); FAILED(hr)) return webview_error(hr);
  // The filter that also selects by request source where the runtime has it, so workers' requests arrive too.
  auto webview22 = webview_.query<abi::ICoreWebView2_22>();
  for (const auto& scheme : spec_.schemes) {
    const auto filter = widen(shell::request_filter(scheme.name, spec_.secure_local_scheme));
    const HRESULT hr = webview22
                           ? webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                                 filter.c_str(), abi::WebResourceContext::all, abi::WebResourceRequestSourceKinds::all)
                           : webview_->AddWebResourceRequestedFilter(filter.c_str(), abi::WebResourceContext::all);
    if (FAILED(hr)) return webview_error(hr);
  }
  return {};
}

// Only our schemes' filters raise this event, so whatever goes wrong here is answered: a failure returned to the
// runtime, or no response, would send the request (and its key header) on to the network.
HRESULT WebView2WebView::on_web_resource_requested(abi::ICoreWebView2WebResourceRequestedEventArgs* args) {
  std::uint64_t id = 0;
  try {
    if (take_request(args, id)) return S_OK;
  } catch (...) {
  }
  refuse_request(args, id);
  return S_OK;
}

void WebView2WebView::refuse_request(abi::ICoreWebView2WebResourceRequestedEventArgs* args, std::uint64_t id) noexcept {
  try {
    if (id != 0 && pending_.contains(id)) return answer(id, request_failure_response());
    if (auto failure = make_response(request_failure_response())) args->put_Response(failure.get());
  } catch (...) {
  }
}

bool WebView2WebView::take_request(abi::ICoreWebView2WebResourceRequestedEventArgs* args, std::uint64_t& id) {
  ComPtr<abi::ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return false;
  CoTaskString uri;
  if (FAILED(request->get_Uri(uri.put()))) return false;
  const std::string address = uri.utf8();
  const shell::SchemeRegistration* scheme = nullptr;
  for (const auto& candidate : spec_.schemes) {
    if (candidate.handler && shell::belongs_to_scheme(address, candidate.name, spec_.secure_local_scheme)) {
      scheme = &candidate;
      break;
    }
  }
  if (!scheme) return true;

  shell::WebRequest web_request;
  CoTaskString method;
  if (SUCCEEDED(request->get_Method(method.put()))) web_request.method = method.utf8();
  web_request.url = shell::scheme_address(address, scheme->name, spec_.secure_local_scheme);
  ComPtr<abi::ICoreWebView2HttpRequestHeaders> headers;
  ComPtr<abi::ICoreWebView2HttpHeadersCollectionIterator> iterator;
  if (SUCCEEDED(request->get_Headers(headers.put())) && headers && SUCCEEDED(headers->GetIterator(iterator.put())) &&
      iterator) {
    BOOL has_current = FALSE;
    while (SUCCEEDED(iterator->get_HasCurrentHeader(&has_current)) && has_current) {
      CoTaskString name;
      CoTaskString value;
      if (SUCCEEDED(iterator->GetCurrentHeader(name.put(), value.put()))) {
        web_request.headers.push_back({name.utf8(), value.utf8()});
      }
      BOOL has_next = FALSE;
      if (FAILED(iterator->MoveNext(&has_next)) || !has_next) break;
    }
  }
  const bool admitted = !scheme->screen || scheme->screen(web_request);
  if (admitted) {
    ComPtr<IStream> content;
    if (SUCCEEDED(request->get_Content(content.put())) && content) web_request.body = read_all(content.get());
  }

  ComPtr<abi::ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return false;
  if (!admitted) {
    // Held unanswered until the web view closes, by its deferral alone: not its arguments, and so not its body.
    dropped_.push_back(std::move(deferral));
    return true;
  }
  id = next_request_++;
  pending_.emplace(
      id, PendingRequest{ComPtr<abi::ICoreWebView2WebResourceRequestedEventArgs>::retain(args), std::move(deferral)});
  // The handler may answer from any thread; the answer is carried back to this one. A request it never answers
  // (the bridge drops some) stays pending, deferral and all, until the web view closes: completing the deferral
  // without a response would send the request on to the network.
  shell::Responder respond([post = host_.post, weak = weak(), id](shell::WebResponse response) {
    post([weak, id, response = std::move(response)] {
      if (auto self = weak.lock()) self->answer(id, response);
    });
  });
  scheme->handler(std::weak_ptr<shell::WebView>(shared_from_this()), std::move(web_request), std::move(respond));
  return true;
}

ComPtr<abi::ICoreWebView2WebResourceResponse> WebView2WebView::make_response(const shell::WebResponse& response) {
  if (!environment_) return {};
  ComPtr<IStream> body;
  if (!response.body.empty()) {
    if (response.body.size() > UINT_MAX) return {};
    body = ComPtr<IStream>::adopt(SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
    if (!body) return {};
  }
  const std::wstring reason = widen(shell::reason_phrase(response.status));
  ComPtr<abi::ICoreWebView2WebResourceResponse> out;
  if (FAILED(
          environment_->CreateWebResourceResponse(body.get(), response.status, reason.c_str(), nullptr, out.put())) ||
      !out) {
    return {};
  }
  if (!response.headers.empty()) {
    // Header by header rather than as one text block, so no value can smuggle in a line of its own.
    ComPtr<abi::ICoreWebView2HttpResponseHeaders> headers;
    if (FAILED(out->get_Headers(headers.put())) || !headers) return {};
    for (const auto& header : response.headers) {
      if (FAILED(headers->AppendHeader(widen(header.name).c_str(), widen(header.value).c_str()))) return {};
    }
  }
  return out;
}

// A response that cannot be made or set gives way to the fixed failure. Only when even that cannot be set is the
// request held unanswered until the web view closes: completing it without a response would send it to the
// network.
void WebView2WebView::answer(std::uint64_t id, const shell::WebResponse& response) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  // The arguments stay referenced until the deferral is complete.
  PendingRequest request = std::move(found->second);
  pending_.erase(found);
  const auto set = [&request](const ComPtr<abi::ICoreWebView2WebResourceResponse>& made) {
    return made && SUCCEEDED(request.args->put_Response(made.get()));
  };
  if (set(make_response(response)) || set(make_response(request_failure_response()))) {
    request.deferral->Complete();
  } else {
    dropped_.push_back(std::move(request.deferral));
  }
}

void WebView2WebView::evaluate_script(std::string script) {
  if (!host_.post) return;
  bool post = false;
  {
    std::lock_guard lock(scripts_mutex_);
    waiting_scripts_.push_back(std::move(script));
    post = !std::exchange(scripts_posted_, true);
  }
  if (post) {
    host_.post([weak = weak()] {
      if (auto self = weak.lock()) self->execute_waiting_scripts();
    });
  }
}

void WebView2WebView::execute_waiting_scripts() {
  std::vector<std::string> scripts;
  {
    std::lock_guard lock(scripts_mutex_);
    scripts.swap(waiting_scripts_);
    scripts_posted_ = false;
  }
  if (!webview_) return;
  for (const auto& script : scripts) webview_->ExecuteScript(widen(script).c_str(), script_done_.get());
}

void WebView2WebView::emit(const std::string& name, const std::string& payload) const {
  if (spec_.on_event) spec_.on_event(name, payload);
}

void WebView2WebView::new_document() {
  if (spec_.on_new_document) spec_.on_new_document(std::weak_ptr<shell::WebView>(shared_from_this()));
}

void WebView2WebView::fit_to_container() {
  if (!controller_ || !container_) return;
  RECT bounds{};
  GetClientRect(container_, &bounds);
  controller_->put_Bounds(bounds);
}

void WebView2WebView::destroy_container() {
  if (container_) DestroyWindow(container_);
}

void WebView2WebView::close() {
  if (std::exchange(watching_parent_, false)) {
    RemoveWindowSubclass(host_.parent, &WebView2WebView::parent_procedure, 1);
  }
  for (HWND window : drop_windows_) RevokeDragDrop(window);
  drop_windows_.clear();
  drop_target_.reset();
  // What was emitted up to here (the window's close-requested and destroyed among it) goes to the page first.
  execute_waiting_scripts();
  // Close drops the runtime's references to our handlers and ends the page; requests still waiting for an
  // answer then go with it, so their deferrals are released unanswered.
  if (controller_) controller_->Close();
  pending_.clear();
  dropped_.clear();
  script_done_.reset();
  webview_.reset();
  controller_.reset();
  environment_.reset();
  if (std::exchange(ole_initialised_, false)) OleUninitialize();
}

LRESULT CALLBACK WebView2WebView::parent_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                                   DWORD_PTR self) {
  auto* view = reinterpret_cast<WebView2WebView*>(self);
  if (message == WM_SIZE) return view->parent_resized(window, wparam, lparam);
  if (message == WM_MOVE || message == WM_MOVING) {
    if (view->controller_) view->controller_->NotifyParentWindowPositionChanged();
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

// A child web view does not see its top window minimised; hidden, the runtime throttles the page's timers and
// animations and the page's document is "hidden". On restore the parent fits the container first.
LRESULT WebView2WebView::parent_resized(HWND window, WPARAM wparam, LPARAM lparam) {
  if (wparam == SIZE_MINIMIZED) {
    if (controller_ && !std::exchange(hidden_, true)) controller_->put_IsVisible(FALSE);
    return DefSubclassProc(window, WM_SIZE, wparam, lparam);
  }
  const LRESULT result = DefSubclassProc(window, WM_SIZE, wparam, lparam);
  if (controller_ && std::exchange(hidden_, false)) {
    controller_->put_IsVisible(TRUE);
    fit_to_container();
  }
  return result;
}

LRESULT CALLBACK WebView2WebView::container_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WebView2WebView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) {
    switch (message) {
      case WM_SIZE:
        self->fit_to_container();
        return 0;
      case WM_SETFOCUS:
        if (self->controller_) self->controller_->MoveFocus(abi::MoveFocusReason::programmatic);
        return 0;
      case WM_DESTROY:
        self->close();
        self->container_ = nullptr;
        self->on_created_ = nullptr;  // a creation still under way ends here, unreported
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void create_webview(const WebViewHost& host, shell::WebViewSpec view_spec, shell::WebViewCreated on_created) {
  if (!host.parent || !IsWindow(host.parent)) return on_created(fail("failed to create webview: no window to host it"));
  std::shared_ptr<WebView2WebView> view;
  try {
    view = std::make_shared<WebView2WebView>(host, std::move(view_spec));
  } catch (const std::exception& error) {
    return on_created(fail(std::string("failed to create webview: ") + error.what()));
  }
  view->start(std::move(on_created));
}

}  // namespace nolva::webview2
