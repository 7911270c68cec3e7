#pragma once

// Our own declarations of the WebView2 COM interfaces the program uses, written from the facts in our ABI notes
// (interface identifiers, parents, method order). Each interface is a class of pure virtual methods with single
// inheritance from IUnknown and no destructor, which GCC lays out exactly as COM expects: the vtable pointer
// first, then every method in declaration order. So every method of every interface in a chain is declared, in
// order, even where we never call it; parameter types are exact for the methods we call or implement and merely
// pointer-sized (IUnknown*, INT32 for enums we do not use) elsewhere. tests/unit/webview2 checks each slot.

#include <eventtoken.h>
#include <objidl.h>
#include <windows.h>

namespace nolva::webview2::abi {

// Enumerations are 32 bits wide on the wire.
enum class WebResourceContext : INT32 { all = 0 };
enum class WebResourceRequestSourceKinds : UINT32 {
  none = 0,
  document = 0x1,
  shared_worker = 0x2,
  service_worker = 0x4,
  all = 0xFFFFFFFF,
};
enum class PreferredColorScheme : INT32 { automatic = 0, light = 1, dark = 2 };
enum class PermissionState : INT32 { default_state = 0, allow = 1, deny = 2 };
enum class PermissionKind : INT32 {
  unknown = 0,
  microphone = 1,
  camera = 2,
  geolocation = 3,
  notifications = 4,
  other_sensors = 5,
  clipboard_read = 6,
};
enum class MoveFocusReason : INT32 { programmatic = 0, next = 1, previous = 2 };
enum class BoundsMode : INT32 { use_raw_pixels = 0, use_rasterization_scale = 1 };
// From the vendor's WebView2.h alone.
enum class ProcessFailedKind : INT32 {
  browser_process_exited = 0,
  render_process_exited = 1,
  render_process_unresponsive = 2,
  frame_render_process_exited = 3,
  utility_process_exited = 4,
  sandbox_helper_process_exited = 5,
  gpu_process_exited = 6,
  ppapi_plugin_process_exited = 7,
  ppapi_broker_process_exited = 8,
  unknown_process_exited = 9,
};
// From the vendor's WebView2.h alone.
enum class WebErrorStatus : INT32 {
  unknown = 0,
  certificate_common_name_is_incorrect = 1,
  certificate_expired = 2,
  client_certificate_contains_errors = 3,
  certificate_revoked = 4,
  certificate_is_invalid = 5,
  server_unreachable = 6,
  timeout = 7,
  error_http_invalid_server_response = 8,
  connection_aborted = 9,
  connection_reset = 10,
  disconnected = 11,
  cannot_connect = 12,
  host_name_not_resolved = 13,
  operation_canceled = 14,
  redirect_failed = 15,
  unexpected_error = 16,
  valid_authentication_credentials_required = 17,
  valid_proxy_authentication_required = 18,
};

// Alpha first; passed by value in a register.
struct Color {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

struct ICoreWebView2;
struct ICoreWebView2_2;
struct ICoreWebView2_13;
struct ICoreWebView2_22;
struct ICoreWebView2Environment;
struct ICoreWebView2Environment10;
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2Controller;
struct ICoreWebView2Controller4;
struct ICoreWebView2ControllerOptions;
struct ICoreWebView2Settings;
struct ICoreWebView2Profile;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2HttpHeadersCollectionIterator;
struct ICoreWebView2Deferral;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2ContentLoadingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs2;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;

// The identifier of an interface: ours carry it as a member, the system's are known to the compiler.
template <class Interface>
const IID& iid_of() {
  if constexpr (requires { Interface::iid; }) {
    return Interface::iid;
  } else {
    return __uuidof(Interface);
  }
}

}  // namespace nolva::webview2::abi
