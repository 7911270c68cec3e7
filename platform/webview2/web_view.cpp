#include "platform/webview2/web_view.hpp"

#include <ole2.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/recovery_budget.hpp"
#include "platform/webview2/abi/webview2.hpp"
#include "platform/webview2/bridge_channel.hpp"
#include "platform/webview2/com_object.hpp"
#include "platform/webview2/container_window.hpp"
#include "platform/webview2/creation_chain.hpp"
#include "platform/webview2/data_folder.hpp"
#include "platform/webview2/drop_registration.hpp"
#include "platform/webview2/navigation_retry.hpp"
#include "platform/webview2/network_watch.hpp"
#include "platform/webview2/page_policies.hpp"
#include "platform/webview2/recovery_events.hpp"
#include "platform/webview2/request_broker.hpp"
#include "platform/webview2/script_queue.hpp"
#include "platform/webview2/webview_settings.hpp"
#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

namespace {

constexpr UINT_PTR kRetryTimer = 1;

// The runtime draws only opaque or fully transparent backgrounds; anything translucent becomes transparent.
abi::Color background_color(const config::Rgba& color) {
  return {static_cast<BYTE>(color.alpha == 255 ? 255 : 0), color.red, color.green, color.blue};
}

// The web view the host holds. The container window stays for the web view's whole life; what the runtime gives
// (environment, controller, its web view) is one creation's, installed by `configure`. When the runtime's browser
// process goes away, the web view is created again in the same container and this object stays the host's.
//
// Recovery, within budgets so that a runtime that keeps failing ends in something the user can act on: a page
// whose renderer died is reloaded; a browser process that went away brings a new environment and controller,
// set up as at start and shown the address the window showed; past that budget, or when creating again fails,
// the host hears that the web view is lost. A main-frame navigation that got no answer at all is tried again on
// a schedule, and at once when the system reports the network back.
class WebView2WebView final : public shell::WebView, public std::enable_shared_from_this<WebView2WebView> {
 public:
  WebView2WebView(WebViewSite site, shell::WebViewSpec view_spec)
      : site_(std::move(site)), spec_(std::move(view_spec)), data_folder_(resolve_data_folder(spec_)) {}
  WebView2WebView(const WebView2WebView&) = delete;
  WebView2WebView& operator=(const WebView2WebView&) = delete;
  ~WebView2WebView() override;

  [[nodiscard]] const std::string& label() const override { return spec_.label; }
  [[nodiscard]] const std::string& window_label() const override { return site_.window_label; }
  void evaluate_script(std::string script) override;

  // Creates the container at once and starts the runtime's creation steps; `on_created` hears how they end,
  // unless the container goes first.
  void start(shell::WebViewCreated on_created);

 private:
  ContainerWindow::Events container_events();
  void create_parts(std::function<void(Expected<RuntimeParts, CreationError>)> done);
  void created(Expected<RuntimeParts, CreationError> parts);
  void finish_creation(Expected<void> created);
  Expected<void> configure(RuntimeParts parts, const std::string& address);
  Expected<void> navigate(const std::string& address);
  void process_failed(abi::ProcessFailedKind kind);
  void create_again();
  void created_again(Expected<RuntimeParts, CreationError> parts);
  void lose(Error error);
  void navigation_failed(abi::WebErrorStatus status, int http_status);
  void try_again_now();
  void release_runtime_parts();
  void fit_to_container();
  void container_destroyed();
  void close();
  void execute_waiting_scripts();
  void emit(const std::string& name, const std::string& payload) const;
  void new_document();
  [[nodiscard]] std::weak_ptr<WebView2WebView> weak() { return weak_from_this(); }
  [[nodiscard]] shell::WebViewRef owner() { return std::weak_ptr<shell::WebView>(shared_from_this()); }

  WebViewSite site_;
  shell::WebViewSpec spec_;
  std::wstring data_folder_;
  std::unique_ptr<ContainerWindow> container_;
  // Until creation ends: runs once, and never if the container is destroyed first.
  shell::WebViewCreated on_created_;
  bool ole_initialised_ = false;
  // The runtime's code for a failed environment or controller creation.
  HRESULT failure_code_ = S_OK;
  // Hidden from the runtime while the window is minimised.
  bool hidden_ = false;
  // Whether the page's document counts as replaced when a navigation starts rather than when one commits.
  bool forget_at_navigation_start_ = false;
  // The address of the last document the window showed (not an error page), and of the last main-frame
  // navigation that started.
  std::string shown_address_;
  std::string started_address_;
  shell::RecoveryBudget reloads_ = shell::renderer_reload_budget();
  shell::RecoveryBudget recreations_ = shell::webview_recreation_budget();
  // While the web view is being created again.
  bool recreating_ = false;
  bool lost_ = false;
  NavigationRetry retry_;
  std::unique_ptr<NetworkWatch> network_;
  ComPtr<abi::ICoreWebView2Environment> environment_;
  ComPtr<abi::ICoreWebView2Controller> controller_;
  ComPtr<abi::ICoreWebView2> webview_;
  ComPtr<abi::ICoreWebView2ExecuteScriptCompletedHandler> script_done_;
  std::unique_ptr<DropRegistration> drops_;
  std::shared_ptr<RequestBroker> requests_;
  // Scripts from any thread wait here for the loop; the window's last events must reach the page before it closes.
  ScriptQueue scripts_;
};

WebView2WebView::~WebView2WebView() {
  close();
  container_.reset();
}

void WebView2WebView::start(shell::WebViewCreated on_created) {
  on_created_ = std::move(on_created);
  // Drop targets need OLE on this thread; the shell has normally initialised it already (then this only counts).
  ole_initialised_ = SUCCEEDED(OleInitialize(nullptr));
  auto container = ContainerWindow::create(site_.parent, container_events());
  if (!container) return finish_creation(Unexpected(std::move(container).error()));
  container_ = std::move(*container);
  requests_ = std::make_shared<RequestBroker>(site_.post, spec_.schemes, spec_.secure_local_scheme);
  create_parts(
      [self = shared_from_this()](Expected<RuntimeParts, CreationError> parts) { self->created(std::move(parts)); });
}

// Wanted while the container lives and a creation (the first, or one after the browser went) waits for it.
void WebView2WebView::create_parts(std::function<void(Expected<RuntimeParts, CreationError>)> done) {
  create_runtime_parts(
      container_->handle(), spec_, data_folder_,
      [weak = weak()] {
        const auto self = weak.lock();
        return self && self->container_ && self->container_->handle() && (self->on_created_ || self->recreating_);
      },
      std::move(done));
}

ContainerWindow::Events WebView2WebView::container_events() {
  // The container lives inside this object, so its events find it alive.
  ContainerWindow::Events events;
  events.resized = [this] { fit_to_container(); };
  events.focused = [this] {
    if (controller_) controller_->MoveFocus(abi::MoveFocusReason::programmatic);
  };
  events.destroyed = [this] { container_destroyed(); };
  events.timer = [this](UINT_PTR id) {
    if (id == kRetryTimer) try_again_now();
  };
  events.parent_moved = [this] {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  };
  // Hidden, the runtime throttles the page's timers and animations and the page's document is "hidden". On
  // restore the parent fits the container first.
  events.parent_minimised = [this] {
    if (controller_ && !std::exchange(hidden_, true)) controller_->put_IsVisible(FALSE);
  };
  events.parent_resized = [this] {
    if (controller_ && std::exchange(hidden_, false)) {
      controller_->put_IsVisible(TRUE);
      fit_to_container();
    }
  };
  return events;
}

void WebView2WebView::created(Expected<RuntimeParts, CreationError> parts) {
  if (!parts) {
    failure_code_ = parts.error().code;
    return finish_creation(Unexpected(std::move(parts).error().error));
  }
  finish_creation(configure(std::move(*parts), spec_.start_url));
}

void WebView2WebView::finish_creation(Expected<void> created) {
  auto on_created = std::exchange(on_created_, nullptr);
  if (!on_created) return;
  if (!created) {
    close();
    if (site_.on_failure) site_.on_failure(CreationFailure{failure_code_, data_folder_});
    return on_created(Unexpected(std::move(created).error()));
  }
  on_created(std::shared_ptr<shell::WebView>(shared_from_this()));
}

Expected<void> WebView2WebView::configure(RuntimeParts parts, const std::string& address) {
  environment_ = std::move(parts.environment);
  controller_ = std::move(parts.controller);
  if (HRESULT hr = controller_->get_CoreWebView2(webview_.put()); FAILED(hr) || !webview_) {
    return webview_error(FAILED(hr) ? hr : E_POINTER);
  }
  fit_to_container();
  if (spec_.background_color) {
    if (auto controller2 = controller_.try_query<abi::ICoreWebView2Controller2>()) {
      controller2->put_DefaultBackgroundColor(background_color(*spec_.background_color));
    }
  }
  hidden_ = IsIconic(site_.parent) != FALSE;
  controller_->put_IsVisible(hidden_ ? FALSE : TRUE);
  controller_->MoveFocus(abi::MoveFocusReason::programmatic);
  if (auto applied = apply_settings(*webview_.get(), spec_); !applied) return applied;
  apply_color_scheme(*webview_.get(), spec_.dark_theme);

  PagePolicyEvents policies;
  policies.navigation_starting = [weak = weak()](const std::string& started) {
    const auto self = weak.lock();
    if (!self) return;
    self->started_address_ = started;
    self->retry_.navigation_started(started);
    if (!self->retry_.waiting() && self->container_) self->container_->stop_timer(kRetryTimer);
    if (self->forget_at_navigation_start_) self->new_document();
  };
  policies.document_committed = [weak = weak()](bool error_page) {
    const auto self = weak.lock();
    if (!self) return;
    if (!error_page) {
      self->retry_.document_committed();
      if (self->container_) self->container_->stop_timer(kRetryTimer);
      CoTaskString source;
      if (self->webview_ && SUCCEEDED(self->webview_->get_Source(source.put())) && !source.empty()) {
        self->shown_address_ = source.utf8();
      }
    }
    self->new_document();
  };
  // A page closing itself takes the web view's container with it, on the next turn of the loop rather than
  // inside the runtime's own call.
  policies.close_requested = [weak = weak(), post = site_.post] {
    post([weak] {
      if (auto self = weak.lock(); self && self->container_) self->container_->destroy();
    });
  };
  auto commit_signal = install_page_policies(*webview_.get(), std::move(policies));
  if (!commit_signal) return Unexpected(std::move(commit_signal).error());
  // A runtime that refuses the commit signal still gets a fresh registry per navigation.
  forget_at_navigation_start_ = !*commit_signal;

  if (spec_.file_drop_handled_by_host) {
    if (auto off = turn_off_external_drops(*controller_.get()); !off) return off;
    drops_ = std::make_unique<DropRegistration>(container_->handle(), ole_initialised_,
                                                [weak = weak()](const std::string& name, const std::string& payload) {
                                                  if (auto self = weak.lock()) self->emit(name, payload);
                                                });
  }
  if (auto installed = install_bridge_channel(*webview_.get(), spec_, owner()); !installed) return installed;
  script_done_ = make_callback<abi::ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) {});
  if (auto installed = requests_->install(*webview_.get(), environment_, owner()); !installed) return installed;
  // Both handlers act on the next turn of the loop, outside the runtime's own call.
  RecoveryEvents recovery;
  recovery.process_failed = [weak = weak(), post = site_.post](abi::ProcessFailedKind kind) {
    post([weak, kind] {
      if (auto self = weak.lock()) self->process_failed(kind);
    });
  };
  recovery.navigation_failed = [weak = weak()](abi::WebErrorStatus status, int http_status) {
    if (auto self = weak.lock()) self->navigation_failed(status, http_status);
  };
  if (auto installed = install_recovery_events(*webview_.get(), std::move(recovery)); !installed) return installed;
  return navigate(address);
}

Expected<void> WebView2WebView::navigate(const std::string& address) {
  started_address_ = address;
  if (HRESULT hr = webview_->Navigate(widen(address).c_str()); FAILED(hr)) return webview_error(hr);
  return {};
}

// A renderer that is only unresponsive, a subframe's renderer, the GPU process and the other helpers are the
// runtime's to handle.
void WebView2WebView::process_failed(abi::ProcessFailedKind kind) {
  if (lost_ || !container_ || !container_->handle()) return;
  if (kind == abi::ProcessFailedKind::render_process_exited) {
    // The runtime shows its error page in a new renderer; past the budget that page stays for the user.
    if (webview_ && !recreating_ && reloads_.try_spend(shell::RecoveryBudget::Clock::now())) webview_->Reload();
    return;
  }
  if (kind == abi::ProcessFailedKind::browser_process_exited && !recreating_) create_again();
}

// The runtime has closed the web view for good; a new environment and controller take its place in the same
// container, under the same host object.
void WebView2WebView::create_again() {
  release_runtime_parts();
  if (!recreations_.try_spend(shell::RecoveryBudget::Clock::now())) {
    return lose(Error("the web view's browser process keeps ending: it was started anew 3 times within 5 minutes"));
  }
  recreating_ = true;
  create_parts([self = shared_from_this()](Expected<RuntimeParts, CreationError> parts) {
    self->created_again(std::move(parts));
  });
}

void WebView2WebView::created_again(Expected<RuntimeParts, CreationError> parts) {
  recreating_ = false;
  if (!parts) {
    if (site_.on_failure) site_.on_failure(CreationFailure{parts.error().code, data_folder_});
    return lose(parts.error().error.prefixed("the web view's browser process ended and could not be started again: "));
  }
  const std::string address = shown_address_.empty() ? spec_.start_url : shown_address_;
  if (auto configured = configure(std::move(*parts), address); !configured) {
    release_runtime_parts();
    if (site_.on_failure) site_.on_failure(CreationFailure{S_OK, data_folder_});
    lose(std::move(configured)
             .error()
             .prefixed("the web view's browser process ended and could not be started again: "));
  }
}

// Told once, on the next turn of the loop: the host ends the run, with a dialog, from outside the runtime's calls.
void WebView2WebView::lose(Error error) {
  if (std::exchange(lost_, true) || !spec_.on_lost) return;
  site_.post([weak = weak(), error = std::move(error)] {
    if (auto self = weak.lock(); self && self->spec_.on_lost) self->spec_.on_lost(error);
  });
}

void WebView2WebView::navigation_failed(abi::WebErrorStatus status, int http_status) {
  const auto delay = retry_.failed(started_address_, static_cast<int>(status), http_status);
  if (!delay || !container_) return;
  container_->start_timer(kRetryTimer, static_cast<UINT>(std::chrono::milliseconds(*delay).count()));
  if (!network_) {
    network_ = std::make_unique<NetworkWatch>([weak = weak(), post = site_.post] {
      post([weak] {
        if (auto self = weak.lock(); self && self->retry_.waiting()) self->try_again_now();
      });
    });
  }
}

void WebView2WebView::try_again_now() {
  if (container_) container_->stop_timer(kRetryTimer);
  const auto due = retry_.take_due();
  // A try the runtime refuses leaves its error page; nothing more is scheduled for it.
  if (due && webview_) static_cast<void>(navigate(*due));
}

void WebView2WebView::evaluate_script(std::string script) {
  if (!site_.post) return;
  if (scripts_.push(std::move(script))) {
    site_.post([weak = weak()] {
      if (auto self = weak.lock()) self->execute_waiting_scripts();
    });
  }
}

void WebView2WebView::execute_waiting_scripts() {
  const auto scripts = scripts_.take();
  if (!webview_) return;
  for (const auto& script : scripts) webview_->ExecuteScript(widen(script).c_str(), script_done_.get());
}

void WebView2WebView::emit(const std::string& name, const std::string& payload) const {
  if (spec_.on_event) spec_.on_event(name, payload);
}

void WebView2WebView::new_document() {
  if (spec_.on_new_document) spec_.on_new_document(owner());
}

void WebView2WebView::fit_to_container() {
  if (!controller_ || !container_ || !container_->handle()) return;
  controller_->put_Bounds(container_->client_rect());
}

void WebView2WebView::container_destroyed() {
  close();
  on_created_ = nullptr;  // a creation still under way ends here, unreported
  recreating_ = false;
}

void WebView2WebView::close() {
  if (container_) container_->stop_watching_parent();
  network_.reset();
  release_runtime_parts();
  if (std::exchange(ole_initialised_, false)) OleUninitialize();
}

void WebView2WebView::release_runtime_parts() {
  drops_.reset();
  // What was emitted up to here (the window's close-requested and destroyed among it) goes to the page first.
  execute_waiting_scripts();
  // Close drops the runtime's references to our handlers and ends the page; requests still waiting for an
  // answer then go with it, so their deferrals are released unanswered.
  if (controller_) controller_->Close();
  if (requests_) requests_->release_all();
  script_done_.reset();
  webview_.reset();
  controller_.reset();
  environment_.reset();
}

}  // namespace

void create_webview(const WebViewSite& site, shell::WebViewSpec view_spec, shell::WebViewCreated on_created) {
  if (!site.parent || !IsWindow(site.parent)) return on_created(fail("failed to create webview: no window to host it"));
  std::shared_ptr<WebView2WebView> view;
  try {
    view = std::make_shared<WebView2WebView>(site, std::move(view_spec));
  } catch (const std::exception& error) {
    return on_created(fail(std::string("failed to create webview: ") + error.what()));
  }
  view->start(std::move(on_created));
}

}  // namespace nolva::webview2
