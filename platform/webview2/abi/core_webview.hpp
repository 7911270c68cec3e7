/*
 * Describes the web view's COM interfaces as one chain of single inheritance, so a pointer to the
 * last of them reaches all earlier methods through one vtable. Nothing is implemented here: a call
 * goes through a slot number fixed by declaration order, and the code behind it belongs to the
 * WebView2 runtime. A caller holds some interface of the chain and asks QueryInterface, with the
 * iid of a later one, whether the installed runtime offers it. Inserting, removing or reordering a
 * method shifts each slot after it, in the derived interfaces too, and calls then land on the
 * wrong method without a compile error.
 */
#pragma once

// The web view itself, from ICoreWebView2 to ICoreWebView2_22.

#include "platform/webview2/abi/base.hpp"

namespace nolva::webview2::abi {

// slots 3-60
struct ICoreWebView2 : IUnknown {
  // QueryInterface matches on this value and iid_of() returns it. It must belong to this exact
  // interface, since a wrong but existing identifier would yield a pointer whose vtable does not
  // fit the declaration.
  static constexpr IID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  // The first slot after the three of IUnknown, hence 3. An interface returned through an out
  // parameter carries a reference that the caller must release.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  // The string is allocated by the callee and has to be freed with CoTaskMemFree; the same holds
  // for the other LPWSTR* results in this chain.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // The third method here, so slot 5, which is byte offset 40 in a vtable of 8-byte pointers.
  // Success means only that the navigation was accepted; how it ended is reported by the
  // NavigationCompleted event.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;
  // The pattern for the events below: add writes a token through the pointer, and the matching
  // remove takes that token by value. A token means nothing to the remove method of a different
  // event.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* eventHandler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* eventHandler,
                                                       EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  // An untyped handler accepts a pointer to any COM interface, so the compiler cannot catch a
  // handler of the wrong kind here.
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;
  // A typed handler converts to IUnknown* implicitly. With single inheritance the address does not
  // change, so the callee receives the pointer it expects.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  // Uses the same handler interface as the top-level event, so one handler class can serve both,
  // with a separate token for each registration.
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown* eventHandler,
                                                                 EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* eventHandler,
                                                            EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
  // Asynchronous: the script's id arrives through the handler, and that id is what the remove
  // method below needs. The script runs in documents created later, not in the one already loaded.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  // The return value says only whether the call was accepted. The script's result comes later
  // through the handler, encoded as JSON.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  // IStream comes from the system headers and is therefore typed. The image format is a plain
  // INT32, which has the width of the enumeration it replaces.
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(INT32 imageFormat, IStream* imageStream, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // This variant expects text that is already valid JSON, while the next one sends its argument as
  // a plain string.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
  // Carries messages in the other direction, from page script to the host.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                                               IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;
  // BOOL is a 32-bit integer, not a C++ bool. Passing the address of a one-byte bool would let the
  // callee write past it.
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* canGoBack) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* canGoForward) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR eventName, IUnknown** receiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* eventHandler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  // The object is a VARIANT pointer in the real interface. Declared as void*, it keeps the slot
  // and the argument size right, but leaves the type unchecked.
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, void* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown* eventHandler,
                                                                         EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;
  // Registering a handler is not enough: the event is raised only for requests that match a filter
  // added with AddWebResourceRequestedFilter.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  // WebResourceContext has a fixed INT32 base, so it is passed just as the 32-bit enumeration
  // would be.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext resourceContext) = 0;
  // Takes the same pair of values that was given when the filter was added, since filters have no
  // token.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                                     WebResourceContext resourceContext) = 0;
  // Reports that page script asked for its window to close; closing the window that hosts the view
  // is up to the host.
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
      ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;
};

// slots 61-67
struct ICoreWebView2_2 : ICoreWebView2 {
  // Numbering goes on from the parent, whose 58 methods fill slots 3 to 60, so the first method
  // here is 61. A runtime without this interface answers QueryInterface with E_NOINTERFACE.
  static constexpr IID iid{0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(IUnknown* eventHandler,
                                                                    EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken token) = 0;
  // The request object is created through the environment, which makes it possible to navigate
  // with a method, headers or body that Navigate cannot express.
  virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CookieManager(IUnknown** cookieManager) = 0;
  // Gives back the environment the view was created from, so code holding only the view can still
  // reach the factory methods found there.
  virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0;
};

// slots 68-72
struct ICoreWebView2_3 : ICoreWebView2_2 {
  // Needed even by code that uses only a later interface: without these five methods, slots 68 to
  // 72, everything from 73 on would be called five places too early.
  static constexpr IID iid{0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
  // Asynchronous: whether the view was really suspended is reported to the handler, not by the
  // return value.
  virtual HRESULT STDMETHODCALLTYPE TrySuspend(IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* isSuspended) = 0;
  // The access kind is an enumeration passed as INT32. A mapping is known by its host name alone,
  // which is all the clear method below takes.
  virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR hostName, LPCWSTR folderPath,
                                                                      INT32 accessKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) = 0;
};

// slots 73-76
struct ICoreWebView2_4 : ICoreWebView2_3 {
  static constexpr IID iid{0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
  // Tells the host about new child frames; the handler is untyped, but the token rules are those
  // of the first interface.
  virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) = 0;
};

// slots 77-78
struct ICoreWebView2_5 : ICoreWebView2_4 {
  static constexpr IID iid{0xbedb11b8, 0xd63c, 0x11eb, {0xb8, 0xbc, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}};
  // Even one add and remove pair takes two slots, 77 and 78, and the order within the pair matters
  // as much as the order of the pairs.
  virtual HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(IUnknown* eventHandler,
                                                                   EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventRegistrationToken token) = 0;
};

// slots 79-79
struct ICoreWebView2_6 : ICoreWebView2_5 {
  static constexpr IID iid{0x499aadac, 0xd92c, 0x4589, {0x8a, 0x75, 0x11, 0x1b, 0xfc, 0x16, 0x77, 0x95}};
  // Adds a single slot, 79, which still has to be counted by each interface that follows.
  virtual HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() = 0;
};

// slots 80-80
struct ICoreWebView2_7 : ICoreWebView2_6 {
  static constexpr IID iid{0x79c24d83, 0x09a3, 0x45ae, {0x94, 0x18, 0x48, 0x7f, 0x32, 0xa5, 0x87, 0x40}};
  // The print settings and the handler are both plain IUnknown*, so swapping them would compile;
  // only the order given here is right.
  virtual HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR ResultFilePath, IUnknown* printSettings, IUnknown* handler) = 0;
};

// slots 81-87
struct ICoreWebView2_8 : ICoreWebView2_7 {
  static constexpr IID iid{0xe9632730, 0x6e1e, 0x43ab, {0xb7, 0xb8, 0x7b, 0x2c, 0x9e, 0x62, 0xe0, 0x94}};
  virtual HRESULT STDMETHODCALLTYPE add_IsMutedChanged(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken token) = 0;
  // A property is a get and a put in separate slots, get first. The getter writes through a
  // pointer and the setter takes the value itself.
  virtual HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(IUnknown* eventHandler,
                                                                      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL* value) = 0;
};

// slots 88-96
struct ICoreWebView2_9 : ICoreWebView2_8 {
  static constexpr IID iid{0x4d7b2eab, 0x9fdc, 0x468d, {0xb9, 0x98, 0xa9, 0x26, 0x0b, 0x5e, 0xd6, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(IUnknown* handler,
                                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(INT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(INT32 value) = 0;
  // POINT is two 32-bit integers. The getter fills the caller's struct, while the setter below
  // receives all 8 bytes by value, so a pointer in its place would break the call.
  virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT value) = 0;
};

// slots 97-98
struct ICoreWebView2_10 : ICoreWebView2_9 {
  static constexpr IID iid{0xb1690564, 0x6f5a, 0x4983, {0x8e, 0x48, 0x31, 0xd1, 0x14, 0x3f, 0xec, 0xdb}};
  // Slots 97 and 98. The handler supplies credentials through its event arguments, not through a
  // return value of this registration.
  virtual HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(IUnknown* eventHandler,
                                                                     EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken token) = 0;
};

// slots 99-101
struct ICoreWebView2_11 : ICoreWebView2_10 {
  static constexpr IID iid{0x0be78e56, 0xc193, 0x4051, {0xb9, 0x43, 0x23, 0xb4, 0x60, 0xc0, 0x8b, 0xdb}};
  // Differs from CallDevToolsProtocolMethod only in the session id, which comes first; all three
  // strings share one type, so a mistaken order would go unnoticed by the compiler.
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(LPCWSTR sessionId, LPCWSTR methodName,
                                                                         LPCWSTR parametersAsJson,
                                                                         IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) = 0;
};

// slots 102-104
struct ICoreWebView2_12 : ICoreWebView2_11 {
  static constexpr IID iid{0x35d69927, 0xbcfa, 0x4566, {0x93, 0x49, 0x6b, 0x3e, 0x0d, 0x15, 0x4c, 0xac}};
  virtual HRESULT STDMETHODCALLTYPE add_StatusBarTextChanged(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_StatusBarTextChanged(EventRegistrationToken token) = 0;
  // The text is a copy owned by the caller, to be freed with CoTaskMemFree. The event above only
  // signals that it changed.
  virtual HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR* value) = 0;
};

// slots 105-105
struct ICoreWebView2_13 : ICoreWebView2_12 {
  static constexpr IID iid{0xf75f09a8, 0x667e, 0x4983, {0x88, 0xd6, 0xc8, 0x77, 0x3f, 0x31, 0x5e, 0x84}};
  // Typed exactly, unlike many of its neighbours, so the profile can be used without another
  // QueryInterface. It sits at slot 105 only because each interface before it is declared in full.
  virtual HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** value) = 0;
};

// slots 106-108
struct ICoreWebView2_14 : ICoreWebView2_13 {
  static constexpr IID iid{0x6daa4f10, 0x4a90, 0x4753, {0x88, 0x98, 0x77, 0xc5, 0xdf, 0x53, 0x41, 0x65}};
  virtual HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(IUnknown* eventHandler,
                                                                       EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ServerCertificateErrorDetected(EventRegistrationToken token) = 0;
  // Forgets the decisions made earlier about certificate errors; completion is reported to the
  // handler.
  virtual HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(IUnknown* handler) = 0;
};

// slots 109-112
struct ICoreWebView2_15 : ICoreWebView2_14 {
  static constexpr IID iid{0x517b2d1d, 0x7dae, 0x4a66, {0xa4, 0xf4, 0x10, 0x35, 0x2f, 0xfb, 0x95, 0x18}};
  virtual HRESULT STDMETHODCALLTYPE add_FaviconChanged(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FaviconChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR* value) = 0;
  // The image arrives through the handler as a stream, while get_FaviconUri above returns just its
  // address at once.
  virtual HRESULT STDMETHODCALLTYPE GetFavicon(INT32 format, IUnknown* completedHandler) = 0;
};

// slots 113-115
struct ICoreWebView2_16 : ICoreWebView2_15 {
  static constexpr IID iid{0x0eb34dc9, 0x9f91, 0x41e1, {0x86, 0x39, 0x95, 0xcd, 0x59, 0x43, 0x90, 0x6b}};
  virtual HRESULT STDMETHODCALLTYPE Print(IUnknown* printSettings, IUnknown* handler) = 0;
  // Has no handler, so the caller is not told what the user did in the dialog. The kind is an
  // enumeration passed as INT32.
  virtual HRESULT STDMETHODCALLTYPE ShowPrintUI(INT32 printDialogKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE PrintToPdfStream(IUnknown* printSettings, IUnknown* handler) = 0;
};

// slots 116-116
struct ICoreWebView2_17 : ICoreWebView2_16 {
  static constexpr IID iid{0x702e75d4, 0xfd44, 0x434d, {0x9d, 0x70, 0x1a, 0x68, 0xa6, 0xb1, 0x19, 0x2a}};
  // The access argument decides whether the script may write to the buffer or only read it. The
  // extra data must be JSON text.
  virtual HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(IUnknown* sharedBuffer, INT32 access,
                                                             LPCWSTR additionalDataAsJson) = 0;
};

// slots 117-118
struct ICoreWebView2_18 : ICoreWebView2_17 {
  static constexpr IID iid{0x7a626017, 0x28be, 0x49b2, {0xb8, 0x65, 0x3b, 0xa2, 0xb3, 0x52, 0x2d, 0x90}};
  // Raised before an address with an outside scheme is passed to the operating system, which gives
  // the host a chance to stop it.
  virtual HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(IUnknown* eventHandler,
                                                                   EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LaunchingExternalUriScheme(EventRegistrationToken token) = 0;
};

// slots 119-120
struct ICoreWebView2_19 : ICoreWebView2_18 {
  static constexpr IID iid{0x6921f954, 0x79b0, 0x437f, {0xa9, 0x97, 0xc8, 0x58, 0x11, 0x89, 0x7c, 0x68}};
  // The level is a hint to the browser about how much memory to keep. It is an INT32 here in both
  // directions, in place of the real enumeration.
  virtual HRESULT STDMETHODCALLTYPE get_MemoryUsageTargetLevel(INT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MemoryUsageTargetLevel(INT32 value) = 0;
};

// slots 121-121
struct ICoreWebView2_20 : ICoreWebView2_19 {
  static constexpr IID iid{0xb4bc1926, 0x7305, 0x11ee, {0xb9, 0x62, 0x02, 0x42, 0xac, 0x12, 0x00, 0x02}};
  // Takes UINT32*, matching the unsigned identifier; the single slot is 121.
  virtual HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* value) = 0;
};

// slots 122-122
struct ICoreWebView2_21 : ICoreWebView2_20 {
  static constexpr IID iid{0xc4980dea, 0x587b, 0x43b9, {0x81, 0x43, 0x3e, 0xf3, 0xbf, 0x55, 0x2d, 0x95}};
  // Same script argument as ExecuteScript, but the handler receives a result object that can also
  // describe an exception, where the older method gives only JSON text.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScriptWithResult(LPCWSTR javaScript, IUnknown* handler) = 0;
};

// slots 123-124
struct ICoreWebView2_22 : ICoreWebView2_21 {
  static constexpr IID iid{0xdb75dfc7, 0xa857, 0x4632, {0xa3, 0x98, 0x69, 0x69, 0xdd, 0xe2, 0x6c, 0x0a}};
  // The source kinds are bit flags: document and service_worker together are 0x1 | 0x4 = 0x5. As a
  // scoped enumeration without operators, such a combination has to be built with casts.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, WebResourceContext ResourceContext, WebResourceRequestSourceKinds requestSourceKinds) = 0;
  // Slot 124, the last of the chain. It must be given the same address pattern, context and source
  // kinds as the call that added the filter.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, WebResourceContext ResourceContext, WebResourceRequestSourceKinds requestSourceKinds) = 0;
};

}  // namespace nolva::webview2::abi
