#include "platform/webview2/creation_chain.hpp"

#include <memory>
#include <utility>

#include "platform/webview2/browser_arguments.hpp"
#include "platform/webview2/com_object.hpp"
#include "platform/webview2/environment_options.hpp"
#include "platform/webview2/loader.hpp"
#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

Unexpected<CreationError> creation_error(HRESULT code) {
  return Unexpected(CreationError{Error("failed to create webview: " + error_text(code)), code});
}

Unexpected<Error> webview_error(HRESULT code) { return fail("failed to create webview: " + error_text(code)); }

namespace {

// One run of the chain; the runtime's completion handlers keep it alive until they are answered.
struct Chain : std::enable_shared_from_this<Chain> {
  HWND container = nullptr;
  bool private_mode = false;
  StillWanted still_wanted;
  CreationDone done;
  ComPtr<abi::ICoreWebView2Environment> environment;

  void finish(Expected<RuntimeParts, CreationError> result) {
    if (auto call = std::exchange(done, nullptr)) call(std::move(result));
  }

  void environment_created(HRESULT result, abi::ICoreWebView2Environment* created) {
    if (!still_wanted()) return;
    if (SUCCEEDED(result) && !created) result = E_POINTER;
    if (FAILED(result)) return finish(creation_error(result));
    environment = ComPtr<abi::ICoreWebView2Environment>::retain(created);
    create_controller();
  }

  void create_controller() {
    auto handler = make_callback<abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [self = shared_from_this()](HRESULT result, abi::ICoreWebView2Controller* controller) {
          self->controller_created(result, controller);
        });
    HRESULT started = E_FAIL;
    // With controller options where the runtime has them: the private mode as configured, no profile name, no
    // script locale.
    if (auto environment10 = environment.try_query<abi::ICoreWebView2Environment10>()) {
      ComPtr<abi::ICoreWebView2ControllerOptions> options;
      started = environment10->CreateCoreWebView2ControllerOptions(options.put());
      if (SUCCEEDED(started) && options) {
        options->put_IsInPrivateModeEnabled(private_mode ? TRUE : FALSE);
        started = environment10->CreateCoreWebView2ControllerWithOptions(container, options.get(), handler.get());
      } else {
        started = environment->CreateCoreWebView2Controller(container, handler.get());
      }
    } else {
      started = environment->CreateCoreWebView2Controller(container, handler.get());
    }
    if (FAILED(started)) finish(creation_error(started));
  }

  void controller_created(HRESULT result, abi::ICoreWebView2Controller* controller) {
    auto value = ComPtr<abi::ICoreWebView2Controller>::retain(controller);
    if (!still_wanted()) {
      if (value) value->Close();
      return;
    }
    if (SUCCEEDED(result) && !value) result = E_POINTER;
    if (FAILED(result)) return finish(creation_error(result));
    finish(RuntimeParts{std::move(environment), std::move(value)});
  }
};

}  // namespace

// The runtime answers each creation step through the loop. A container destroyed in the meantime (the user
// closed the window) leaves nobody to host the result.
void create_runtime_parts(HWND container, const shell::WebViewSpec& view_spec, const std::wstring& data_folder,
                          StillWanted still_wanted, CreationDone done) {
  auto chain = std::make_shared<Chain>();
  chain->container = container;
  chain->private_mode = view_spec.private_mode;
  chain->still_wanted = std::move(still_wanted);
  chain->done = std::move(done);
  auto arguments = browser_arguments(view_spec.browser_arguments, view_spec.proxy_address);
  if (!arguments) {
    return chain->finish(
        Unexpected(CreationError{Error("failed to create webview: " + arguments.error().message), S_OK}));
  }
  auto options = make_com<EnvironmentOptions>(widen(*arguments), user_interface_language());
  auto handler = make_callback<abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [chain](HRESULT result, abi::ICoreWebView2Environment* environment) {
        chain->environment_created(result, environment);
      });
  const HRESULT started =
      create_environment(nullptr, data_folder.empty() ? nullptr : data_folder.c_str(), options.get(), handler.get());
  if (FAILED(started)) chain->finish(creation_error(started));
}

}  // namespace nolva::webview2
