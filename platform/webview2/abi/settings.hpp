/*
 * Declares the interfaces that switch web view features on and off, and the profile the view runs
 * under. The nine settings interfaces form one chain, so a pointer to Settings9 reaches every
 * property declared before it. An older runtime refuses the query for a later interface, and the
 * caller must then fall back to an earlier one and do without the newer properties. Throughout the
 * chain a getter sits in an odd slot and its setter in the next even one. The profile is separate
 * and starts again at slot 3.
 */
#pragma once

// The web view's settings (up to Settings9) and its profile.

#include "platform/webview2/abi/base.hpp"

namespace nolva::webview2::abi {

// slots 3-20
struct ICoreWebView2Settings : IUnknown {
  static constexpr IID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;
  // A change applies from the next navigation, so set it before loading the page it is meant for.
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) = 0;
  // While this is off, the web-message event does not fire, even with a handler registered.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0;
  // Governs the user's ways in, such as the context menu and shortcuts; the program can still open
  // the tools window itself.
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;
  // Stops the user from zooming with the keyboard or mouse wheel, but the zoom factor can still be
  // set through the controller. This is slot 18: the eighth pair starts at 3 + 7 * 2 = 17 with its
  // getter.
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* enabled) = 0;
  // When off, a failed navigation leaves a blank page, so the program has to show its own error.
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) = 0;
};

// slots 21-22
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  static constexpr IID iid{0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
  virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) = 0;
};

// slots 23-24
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  static constexpr IID iid{0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;
  // Covers browser shortcuts such as find, print and reload. Text editing keys such as copy and
  // paste keep working when it is off.
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;
};

// slots 25-28
struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
  static constexpr IID iid{0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
  virtual HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) = 0;
  // Independent of general autofill in the next pair, so turning off both kinds of stored input
  // takes two calls.
  virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) = 0;
};

// slots 29-30
struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
  static constexpr IID iid{0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
  virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) = 0;
  // Separate from the zoom control in the base interface: pinching scales the view without
  // changing the zoom factor, so blocking all user zoom means setting both.
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) = 0;
};

// slots 31-32
struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
  static constexpr IID iid{0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
  virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) = 0;
};

// slots 33-34
struct ICoreWebView2Settings7 : ICoreWebView2Settings6 {
  static constexpr IID iid{0x488dc902, 0x35ef, 0x42d2, {0xbc, 0x7d, 0x94, 0xb6, 0x5c, 0x4b, 0xc4, 0x9c}};
  virtual HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(INT32* value) = 0;
  // The value is a set of bit flags and replaces the previous set. To hide one more item, read the
  // current value, OR in the new flag and write the result back.
  virtual HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(INT32 value) = 0;
};

// slots 35-36
struct ICoreWebView2Settings8 : ICoreWebView2Settings7 {
  static constexpr IID iid{0x9e6b0e8f, 0x86ad, 0x4e81, {0x81, 0x47, 0xa9, 0xb5, 0xed, 0xb6, 0x86, 0x50}};
  virtual HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL value) = 0;
};

// slots 37-38
struct ICoreWebView2Settings9 : ICoreWebView2Settings8 {
  static constexpr IID iid{0x0528a73b, 0xe92d, 0x49f4, {0x92, 0x7a, 0xe5, 0x47, 0xdd, 0xda, 0xa3, 0x7d}};
  virtual HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL* value) = 0;
  // Lets page elements styled as draggable regions act like a title bar; a change takes effect
  // from the next navigation.
  virtual HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL value) = 0;
};

// slots 3-9
struct ICoreWebView2Profile : IUnknown {
  // Web views created under the same profile share it, so a value written through one of them
  // applies to the others as well.
  static constexpr IID iid{0x79110ad3, 0xcd5d, 0x4373, {0x8b, 0xc3, 0xc6, 0x06, 0x58, 0xf1, 0x7a, 0x5f}};
  virtual HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) = 0;
  // Has no setter here because the mode is fixed when the controller is created, through the
  // controller options.
  virtual HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProfilePath(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadFolderPath(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadFolderPath(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PreferredColorScheme(PreferredColorScheme* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PreferredColorScheme(PreferredColorScheme value) = 0;
};

}  // namespace nolva::webview2::abi
