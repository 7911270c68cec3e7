/*
 * Declares the COM vtables through which the program talks to the WebView2 environment, plus two
 * option interfaces. No method has a body here: a call goes through the slot that its place in the
 * declaration gives it, so order and signatures are the whole contract. Environment2 to
 * Environment10 form one inheritance chain that appends slots, so a pointer to a later interface
 * also serves the earlier calls. Options go in when the environment is created, controller options
 * are made by Environment10, and the finished controller arrives through a completion handler.
 */
#pragma once

// The environment (one per browser process), its options (implemented by us) and the controller options.

#include "platform/webview2/abi/base.hpp"

namespace nolva::webview2::abi {

// slots 3-7
struct ICoreWebView2Environment : IUnknown {
  // Every interface in the chain needs its own iid, because it hides the one inherited from the
  // parent. If a derived struct left it out, a QueryInterface using its iid would silently ask for
  // the parent, and the added slots might then be called on an object that lacks them.
  static constexpr IID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  // Only starts the work. The controller, or the failure code, reaches the handler's Invoke later
  // on the calling thread, which has to keep pumping messages for that to happen.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                                              LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;
  // The callee allocates the string and the caller releases it with CoTaskMemFree; the other
  // LPWSTR* getters follow the same COM convention.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0;
  // Keep the value written to token: it is the only thing the matching remove call accepts to undo
  // this registration.
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown* eventHandler,
                                                                   EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
};

// slots 8-8
struct ICoreWebView2Environment2 : ICoreWebView2Environment {
  static constexpr IID iid{0x41f3632b, 0x5ef4, 0x404f, {0xad, 0x82, 0x2d, 0x60, 0x6c, 0x5a, 0x9a, 0x21}};
  // Lands in slot 8, right after the five base methods in slots 3 to 7. With 8-byte pointers that
  // is byte offset 64 in the vtable, so a method inserted into the base would shift this one and
  // everything derived from it.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR uri, LPCWSTR Method, IStream* postData,
                                                             LPCWSTR Headers,
                                                             ICoreWebView2WebResourceRequest** value) = 0;
};

// slots 9-10
struct ICoreWebView2Environment3 : ICoreWebView2Environment2 {
  static constexpr IID iid{0x80a22ae3, 0xbe7c, 0x4ce2, {0xaf, 0xe1, 0x5a, 0x50, 0x05, 0x6c, 0xde, 0xeb}};
  // With the handler typed as IUnknown the compiler accepts any COM object, yet the runtime will
  // call Invoke in slot 3, so the caller must pass an object that really implements the
  // composition completion handler.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(HWND ParentWindow, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(IUnknown** value) = 0;
};

// slots 11-11
struct ICoreWebView2Environment4 : ICoreWebView2Environment3 {
  static constexpr IID iid{0x20944379, 0x6dcf, 0x41d6, {0xa0, 0xa0, 0xab, 0xc0, 0xfc, 0x50, 0xde, 0x0d}};
  virtual HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND hwnd, IUnknown** value) = 0;
};

// slots 12-13
struct ICoreWebView2Environment5 : ICoreWebView2Environment4 {
  static constexpr IID iid{0x319e423d, 0xe0d7, 0x4b8d, {0x92, 0x54, 0xae, 0x94, 0x75, 0xde, 0x9b, 0x17}};
  virtual HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) = 0;
};

// slots 14-14
struct ICoreWebView2Environment6 : ICoreWebView2Environment5 {
  static constexpr IID iid{0xe59ee362, 0xacbd, 0x4857, {0x9a, 0x8e, 0xd3, 0x64, 0x4d, 0x94, 0x59, 0xa9}};
  virtual HRESULT STDMETHODCALLTYPE CreatePrintSettings(IUnknown** value) = 0;
};

// slots 15-15
struct ICoreWebView2Environment7 : ICoreWebView2Environment6 {
  static constexpr IID iid{0x43c22296, 0x3bbd, 0x43a4, {0x9c, 0x00, 0x5c, 0x0d, 0xf6, 0xdd, 0x29, 0xa2}};
  virtual HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR* value) = 0;
};

// slots 16-18
struct ICoreWebView2Environment8 : ICoreWebView2Environment7 {
  static constexpr IID iid{0xd6eb91dd, 0xc3d2, 0x45e5, {0xbd, 0x29, 0x6d, 0xc2, 0xbc, 0x4d, 0xe9, 0xcf}};
  virtual HRESULT STDMETHODCALLTYPE add_ProcessInfosChanged(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessInfosChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProcessInfos(IUnknown** value) = 0;
};

// slots 19-19
struct ICoreWebView2Environment9 : ICoreWebView2Environment8 {
  static constexpr IID iid{0xf06f41bf, 0x4b5a, 0x49d8, {0xb9, 0xf6, 0xfa, 0x16, 0xcd, 0x29, 0xf2, 0x74}};
  virtual HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR Label, IStream* iconStream, INT32 Kind,
                                                          IUnknown** value) = 0;
};

// slots 20-22
struct ICoreWebView2Environment10 : ICoreWebView2Environment9 {
  static constexpr IID iid{0xee0eb9df, 0x6f12, 0x46ce, {0xb5, 0x3f, 0x3f, 0x47, 0xb9, 0xc9, 0x28, 0xe0}};
  // Set the properties on the returned object before passing it to either of the next two calls,
  // since they choose the profile while the controller is being created.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** value) = 0;
  // Takes the same completion handler type as the base call in slot 3, so one handler serves both
  // paths if the query for Environment10 fails and the caller falls back to creation without
  // options.
  virtual HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerWithOptions(HWND ParentWindow, ICoreWebView2ControllerOptions* options,
                                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionControllerWithOptions(
      HWND ParentWindow, ICoreWebView2ControllerOptions* options, IUnknown* handler) = 0;
};

// slots 3-10
struct ICoreWebView2EnvironmentOptions : IUnknown {
  // The direction is reversed here: the runtime calls these slots on an object the program
  // supplies, so the implementing class must keep this order too.
  static constexpr IID iid{0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
  // An implementation has to hand out a fresh CoTaskMemAlloc copy, because the caller frees it.
  // Returning a literal or an internal buffer would make that free corrupt the heap.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  // BOOL is a 4-byte integer, so an implementation must write a full BOOL; storing through a
  // one-byte bool would leave three bytes unset.
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// slots 3-6
struct ICoreWebView2ControllerOptions : IUnknown {
  static constexpr IID iid{0x12aae616, 0x8ccb, 0x44ec, {0xbc, 0xb3, 0xeb, 0x18, 0x31, 0x88, 0x16, 0x35}};
  virtual HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) = 0;
};

}  // namespace nolva::webview2::abi
