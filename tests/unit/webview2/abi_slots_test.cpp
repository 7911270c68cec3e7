// Checks our WebView2 declarations against the absolute vtable slots and identifiers in our ABI notes. The runtime
// double shares these declarations and so cannot notice a wrong slot; this test can. A method's slot is read from
// the declaration itself: under the Itanium C++ ABI (which MinGW's GCC follows) a pointer to a virtual member
// function holds 1 + the method's byte offset in the vtable.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/webview2/abi/webview2.hpp"

namespace nolva::webview2::abi {
namespace {

template <class Method>
std::ptrdiff_t slot_of(Method method) {
  struct ItaniumMemberPointer {
    std::uintptr_t ptr;
    std::ptrdiff_t adjustment;
  };
  static_assert(sizeof(Method) == sizeof(ItaniumMemberPointer));
  ItaniumMemberPointer raw;
  std::memcpy(&raw, &method, sizeof(raw));
  if ((raw.ptr & 1) == 0 || raw.adjustment != 0) return -1;  // not a virtual function of the primary vtable
  return static_cast<std::ptrdiff_t>((raw.ptr - 1) / sizeof(void*));
}

struct SlotCase {
  const char* name;
  std::ptrdiff_t declared;
  std::ptrdiff_t expected;
};

#define SLOT(Interface, Method, expected) \
  SlotCase { #Interface "::" #Method, slot_of(&Interface::Method), expected }

TEST(WebView2Abi, EveryUsedMethodSitsInItsSlot) {
  const SlotCase cases[] = {
      SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
      SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4),
      SLOT(ICoreWebView2Environment, get_BrowserVersionString, 5),
      SLOT(ICoreWebView2Environment2, CreateWebResourceRequest, 8),
      SLOT(ICoreWebView2Environment3, CreateCoreWebView2PointerInfo, 10),
      SLOT(ICoreWebView2Environment4, GetAutomationProviderForWindow, 11),
      SLOT(ICoreWebView2Environment5, remove_BrowserProcessExited, 13),
      SLOT(ICoreWebView2Environment6, CreatePrintSettings, 14),
      SLOT(ICoreWebView2Environment7, get_UserDataFolder, 15),
      SLOT(ICoreWebView2Environment8, GetProcessInfos, 18),
      SLOT(ICoreWebView2Environment9, CreateContextMenuItem, 19),
      SLOT(ICoreWebView2Environment10, CreateCoreWebView2ControllerOptions, 20),
      SLOT(ICoreWebView2Environment10, CreateCoreWebView2ControllerWithOptions, 21),
      SLOT(ICoreWebView2Environment10, CreateCoreWebView2CompositionControllerWithOptions, 22),

      SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
      SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, 4),
      SLOT(ICoreWebView2EnvironmentOptions, get_Language, 5),
      SLOT(ICoreWebView2EnvironmentOptions, put_Language, 6),
      SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
      SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
      SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9),
      SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),

      SLOT(ICoreWebView2ControllerOptions, put_ProfileName, 4),
      SLOT(ICoreWebView2ControllerOptions, put_IsInPrivateModeEnabled, 6),

      SLOT(ICoreWebView2Controller, put_IsVisible, 4),
      SLOT(ICoreWebView2Controller, put_Bounds, 6),
      SLOT(ICoreWebView2Controller, SetBoundsAndZoomFactor, 11),
      SLOT(ICoreWebView2Controller, MoveFocus, 12),
      SLOT(ICoreWebView2Controller, get_ParentWindow, 21),
      SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
      SLOT(ICoreWebView2Controller, Close, 24),
      SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
      SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27),
      SLOT(ICoreWebView2Controller3, put_BoundsMode, 35),
      SLOT(ICoreWebView2Controller4, get_AllowExternalDrop, 36),
      SLOT(ICoreWebView2Controller4, put_AllowExternalDrop, 37),

      SLOT(ICoreWebView2, get_Settings, 3),
      SLOT(ICoreWebView2, get_Source, 4),
      SLOT(ICoreWebView2, Navigate, 5),
      SLOT(ICoreWebView2, add_NavigationStarting, 7),
      SLOT(ICoreWebView2, add_ContentLoading, 9),
      SLOT(ICoreWebView2, remove_ContentLoading, 10),
      SLOT(ICoreWebView2, add_NavigationCompleted, 15),
      SLOT(ICoreWebView2, add_ProcessFailed, 25),
      SLOT(ICoreWebView2, add_PermissionRequested, 23),
      SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27),
      SLOT(ICoreWebView2, ExecuteScript, 29),
      SLOT(ICoreWebView2, Reload, 31),
      SLOT(ICoreWebView2, PostWebMessageAsString, 33),
      SLOT(ICoreWebView2, add_WebMessageReceived, 34),
      SLOT(ICoreWebView2, add_NewWindowRequested, 44),
      SLOT(ICoreWebView2, add_WebResourceRequested, 55),
      SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57),
      SLOT(ICoreWebView2, add_WindowCloseRequested, 59),
      SLOT(ICoreWebView2, remove_WindowCloseRequested, 60),
      SLOT(ICoreWebView2_2, get_Environment, 67),
      SLOT(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping, 72),
      SLOT(ICoreWebView2_4, remove_DownloadStarting, 76),
      SLOT(ICoreWebView2_5, remove_ClientCertificateRequested, 78),
      SLOT(ICoreWebView2_6, OpenTaskManagerWindow, 79),
      SLOT(ICoreWebView2_7, PrintToPdf, 80),
      SLOT(ICoreWebView2_8, get_IsDocumentPlayingAudio, 87),
      SLOT(ICoreWebView2_9, put_DefaultDownloadDialogMargin, 96),
      SLOT(ICoreWebView2_10, remove_BasicAuthenticationRequested, 98),
      SLOT(ICoreWebView2_11, remove_ContextMenuRequested, 101),
      SLOT(ICoreWebView2_12, get_StatusBarText, 104),
      SLOT(ICoreWebView2_13, get_Profile, 105),
      SLOT(ICoreWebView2_14, ClearServerCertificateErrorActions, 108),
      SLOT(ICoreWebView2_15, GetFavicon, 112),
      SLOT(ICoreWebView2_16, PrintToPdfStream, 115),
      SLOT(ICoreWebView2_17, PostSharedBufferToScript, 116),
      SLOT(ICoreWebView2_18, remove_LaunchingExternalUriScheme, 118),
      SLOT(ICoreWebView2_19, put_MemoryUsageTargetLevel, 120),
      SLOT(ICoreWebView2_20, get_FrameId, 121),
      SLOT(ICoreWebView2_21, ExecuteScriptWithResult, 122),
      SLOT(ICoreWebView2_22, AddWebResourceRequestedFilterWithRequestSourceKinds, 123),
      SLOT(ICoreWebView2_22, RemoveWebResourceRequestedFilterWithRequestSourceKinds, 124),

      SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4),
      SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6),
      SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled, 10),
      SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
      SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14),
      SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18),
      SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20),
      SLOT(ICoreWebView2Settings2, put_UserAgent, 22),
      SLOT(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled, 24),
      SLOT(ICoreWebView2Settings4, put_IsPasswordAutosaveEnabled, 26),
      SLOT(ICoreWebView2Settings4, put_IsGeneralAutofillEnabled, 28),
      SLOT(ICoreWebView2Settings5, put_IsPinchZoomEnabled, 30),
      SLOT(ICoreWebView2Settings6, put_IsSwipeNavigationEnabled, 32),
      SLOT(ICoreWebView2Settings7, put_HiddenPdfToolbarItems, 34),
      SLOT(ICoreWebView2Settings8, put_IsReputationCheckingRequired, 36),
      SLOT(ICoreWebView2Settings9, put_IsNonClientRegionSupportEnabled, 38),
      SLOT(ICoreWebView2Profile, get_PreferredColorScheme, 8),
      SLOT(ICoreWebView2Profile, put_PreferredColorScheme, 9),

      SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral, 6),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext, 7),
      SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3),
      SLOT(ICoreWebView2WebResourceRequest, get_Method, 5),
      SLOT(ICoreWebView2WebResourceRequest, get_Content, 7),
      SLOT(ICoreWebView2WebResourceRequest, get_Headers, 9),
      SLOT(ICoreWebView2WebResourceResponse, get_Headers, 5),
      SLOT(ICoreWebView2WebResourceResponse, put_StatusCode, 7),
      SLOT(ICoreWebView2WebResourceResponse, put_ReasonPhrase, 9),
      SLOT(ICoreWebView2HttpRequestHeaders, GetHeader, 3),
      SLOT(ICoreWebView2HttpRequestHeaders, GetIterator, 8),
      SLOT(ICoreWebView2HttpResponseHeaders, AppendHeader, 3),
      SLOT(ICoreWebView2HttpResponseHeaders, GetIterator, 7),
      SLOT(ICoreWebView2HttpHeadersCollectionIterator, GetCurrentHeader, 3),
      SLOT(ICoreWebView2HttpHeadersCollectionIterator, get_HasCurrentHeader, 4),
      SLOT(ICoreWebView2HttpHeadersCollectionIterator, MoveNext, 5),
      SLOT(ICoreWebView2Deferral, Complete, 3),

      SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source, 3),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson, 4),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId, 9),
      SLOT(ICoreWebView2ContentLoadingEventArgs, get_IsErrorPage, 3),
      SLOT(ICoreWebView2ContentLoadingEventArgs, get_NavigationId, 4),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow, 4),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral, 9),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures, 10),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, get_PermissionKind, 4),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, get_State, 6),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, put_State, 7),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, GetDeferral, 8),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus, 4),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId, 5),
      SLOT(ICoreWebView2NavigationCompletedEventArgs2, get_HttpStatusCode, 6),
      SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3),

      SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke, 3),
      SLOT(ICoreWebView2ContentLoadingEventHandler, Invoke, 3),
      SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2PermissionRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2WindowCloseRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2WebMessageReceivedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke, 3),
  };
  for (const auto& c : cases) EXPECT_EQ(c.declared, c.expected) << c.name;
}

TEST(WebView2Abi, ReadsSlotsOfADeliberatelyShiftedDeclaration) {
  // The reading itself must notice a missing slot: here one interface lacks a method its model has.
  struct Model : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE first() = 0;
    virtual HRESULT STDMETHODCALLTYPE second() = 0;
  };
  struct Shifted : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE second() = 0;
  };
  EXPECT_EQ(slot_of(&Model::second), 4);
  EXPECT_EQ(slot_of(&Shifted::second), 3);
  EXPECT_EQ(slot_of(&IUnknown::Release), 2);
}

std::string text_of(const IID& iid) {
  char text[40];
  std::snprintf(text, sizeof(text), "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1], iid.Data4[2],
                iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
  return text;
}

struct IidCase {
  const char* name;
  std::string declared;
  const char* expected;
};
#define IID_CASE(Interface, text) \
  IidCase { #Interface, text_of(iid_of <Interface>()), text }

TEST(WebView2Abi, InterfaceIdentifiersMatch) {
  const IidCase cases[] = {
      IID_CASE(ICoreWebView2Environment, "b96d755e-0319-4e92-a296-23436f46a1fc"),
      IID_CASE(ICoreWebView2Environment10, "ee0eb9df-6f12-46ce-b53f-3f47b9c928e0"),
      IID_CASE(ICoreWebView2EnvironmentOptions, "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5"),
      IID_CASE(ICoreWebView2ControllerOptions, "12aae616-8ccb-44ec-bcb3-eb1831881635"),
      IID_CASE(ICoreWebView2Controller, "4d00c0d1-9434-4eb6-8078-8697a560334f"),
      IID_CASE(ICoreWebView2Controller4, "97d418d5-a426-4e49-a151-e1a10f327d9e"),
      IID_CASE(ICoreWebView2, "76eceacb-0462-4d94-ac83-423a6793775e"),
      IID_CASE(ICoreWebView2_13, "f75f09a8-667e-4983-88d6-c8773f315e84"),
      IID_CASE(ICoreWebView2_22, "db75dfc7-a857-4632-a398-6969dde26c0a"),
      IID_CASE(ICoreWebView2Settings, "e562e4f0-d7fa-43ac-8d71-c05150499f00"),
      IID_CASE(ICoreWebView2Settings4, "cb56846c-4168-4d53-b04f-03b6d6796ff2"),
      IID_CASE(ICoreWebView2Settings5, "183e7052-1d03-43a0-ab99-98e043b66b39"),
      IID_CASE(ICoreWebView2Settings6, "11cb3acd-9bc8-43b8-83bf-f40753714f87"),
      IID_CASE(ICoreWebView2Settings9, "0528a73b-e92d-49f4-927a-e547dddaa37d"),
      IID_CASE(ICoreWebView2Profile, "79110ad3-cd5d-4373-8bc3-c60658f17a5f"),
      IID_CASE(ICoreWebView2WebResourceRequestedEventArgs, "453e667f-12c7-49d4-be6d-ddbe7956f57a"),
      IID_CASE(ICoreWebView2Deferral, "c10e7f7b-b585-46f0-a623-8befbf3e4ee0"),
      IID_CASE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"),
      IID_CASE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"),
      IID_CASE(ICoreWebView2NavigationStartingEventHandler, "9adbe429-f36d-432b-9ddc-f8881fbd76e3"),
      // These two from the vendor's header alone.
      IID_CASE(ICoreWebView2ContentLoadingEventHandler, "364471e7-f2be-4910-bdba-d72077d51c4b"),
      IID_CASE(ICoreWebView2ContentLoadingEventArgs, "0c8a1275-9b6b-4901-87ad-70df25bafa6e"),
      IID_CASE(ICoreWebView2NewWindowRequestedEventHandler, "d4c185fe-c81c-4989-97af-2d3fa7ab5651"),
      IID_CASE(ICoreWebView2PermissionRequestedEventHandler, "15e1c6a3-c72a-4df3-91d7-d097fbec6bfd"),
      IID_CASE(ICoreWebView2WindowCloseRequestedEventHandler, "5c19e9e0-092f-486b-affa-ca8231913039"),
      IID_CASE(ICoreWebView2WebResourceRequestedEventHandler, "ab00b74c-15f1-4646-80e8-e76341d25d71"),
      IID_CASE(ICoreWebView2WebMessageReceivedEventHandler, "57213f19-00e6-49fa-8e07-898ea01ecbd2"),
      IID_CASE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
               "b99369f3-9b11-47b5-bc6f-8e7895fcea17"),
      IID_CASE(ICoreWebView2ExecuteScriptCompletedHandler, "49511172-cc67-4bca-9923-137112f4c4cc"),
      IID_CASE(ICoreWebView2NavigationCompletedEventHandler, "d33a35bf-1c49-4f98-93ab-006e0533fe1c"),
      IID_CASE(ICoreWebView2ProcessFailedEventHandler, "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1"),
      // These three from the vendor's header alone.
      IID_CASE(ICoreWebView2NavigationCompletedEventArgs, "30d68b7d-20d9-4752-a9ca-ec8448fbb5c1"),
      IID_CASE(ICoreWebView2NavigationCompletedEventArgs2, "fdf8b738-ee1e-4db2-a329-8d7d7b74d792"),
      IID_CASE(ICoreWebView2ProcessFailedEventArgs, "8155a9a4-1474-4a86-8cae-151b0fa6b8ca"),
  };
  for (const auto& c : cases) EXPECT_EQ(c.declared, c.expected) << c.name;
}

TEST(WebView2Abi, ValueTypesHaveTheirWireSizes) {
  EXPECT_EQ(sizeof(Color), 4u);
  EXPECT_EQ(alignof(Color), 1u);
  EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
  EXPECT_EQ(sizeof(WebResourceRequestSourceKinds), 4u);
  EXPECT_EQ(static_cast<UINT32>(WebResourceRequestSourceKinds::all), 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<INT32>(PreferredColorScheme::dark), 2);
  EXPECT_EQ(sizeof(BOOL), 4u);
}

}  // namespace
}  // namespace nolva::webview2::abi
