// The least a program does to show a page in a WebView2 web view, by the vendor's documentation: a window, the
// environment, a controller for the window, and one navigation. The floor that Nolva's start-up under Wine is
// measured against (startup_time.py), both against the same runtime double. It navigates to a fixed address and
// takes no arguments, so that it loads no library for reading a command line.

#include <windows.h>

#include "platform/webview2/abi/webview2.hpp"
#include "platform/webview2/com_object.hpp"
#include "platform/webview2/loader.hpp"

namespace {

namespace webview2 = nolva::webview2;
namespace abi = nolva::webview2::abi;

constexpr wchar_t kWindowClass[] = L"MinimalWebView2Host";
constexpr wchar_t kAddress[] = L"https://app.example.test/dashboard/agents";

webview2::ComPtr<abi::ICoreWebView2Controller> controller;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      if (controller) {
        RECT bounds{};
        GetClientRect(window, &bounds);
        controller->put_Bounds(bounds);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HRESULT controller_created(HWND window, const wchar_t* address, HRESULT result, abi::ICoreWebView2Controller* created) {
  if (FAILED(result) || created == nullptr) {
    PostQuitMessage(3);
    return S_OK;
  }
  controller = webview2::ComPtr<abi::ICoreWebView2Controller>::retain(created);
  RECT bounds{};
  GetClientRect(window, &bounds);
  controller->put_Bounds(bounds);
  webview2::ComPtr<abi::ICoreWebView2> webview;
  if (FAILED(controller->get_CoreWebView2(webview.put())) || !webview) {
    PostQuitMessage(4);
    return S_OK;
  }
  return webview->Navigate(address);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  const wchar_t* address = kAddress;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = kWindowClass;
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, kWindowClass, L"Minimal WebView2 host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 1240, 860, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 2;
  ShowWindow(window, show);

  const auto on_environment = [window, address](HRESULT result, abi::ICoreWebView2Environment* environment) {
    if (FAILED(result) || environment == nullptr) {
      PostQuitMessage(3);
      return S_OK;
    }
    return environment->CreateCoreWebView2Controller(
        window, webview2::make_callback<abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                    [window, address](HRESULT created, abi::ICoreWebView2Controller* result_controller) {
                      return controller_created(window, address, created, result_controller);
                    })
                    .get());
  };
  if (FAILED(webview2::create_environment(
          nullptr, nullptr, nullptr,
          webview2::make_callback<abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(on_environment)
              .get()))) {
    return 3;
  }

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (controller) controller->Close();
  controller = {};
  CoUninitialize();
  return static_cast<int>(message.wParam);
}
