#include "platform/webview2/webview_settings.hpp"

#include "platform/webview2/com_ptr.hpp"
#include "platform/webview2/creation_chain.hpp"
#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

Expected<void> apply_settings(abi::ICoreWebView2& webview, const shell::WebViewSpec& view_spec) {
  ComPtr<abi::ICoreWebView2Settings> settings;
  if (HRESULT hr = webview.get_Settings(settings.put()); FAILED(hr) || !settings) {
    return webview_error(FAILED(hr) ? hr : E_POINTER);
  }
  // Developer tools are the one setting safety rests on: a runtime that will not turn them off does not get the
  // page. The others only shape how the page looks and feels (status bar, context menus, zoom, pinch, swipe,
  // autofill, the user agent, drag regions), and a runtime that refuses one still shows the dashboard safely,
  // so their results are not fatal.
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(TRUE);
  settings->put_IsZoomControlEnabled(view_spec.zoom_control ? TRUE : FALSE);
  if (HRESULT hr = settings->put_AreDevToolsEnabled(view_spec.devtools ? TRUE : FALSE); FAILED(hr)) {
    return webview_error(hr);
  }
  settings->put_IsScriptEnabled(TRUE);
  // Without a configured user agent the runtime's own stays; browser accelerator keys are left alone.
  if (view_spec.user_agent) {
    if (auto settings2 = settings.try_query<abi::ICoreWebView2Settings2>()) {
      settings2->put_UserAgent(widen(*view_spec.user_agent).c_str());
    }
  }
  if (auto settings4 = settings.try_query<abi::ICoreWebView2Settings4>()) {
    settings4->put_IsGeneralAutofillEnabled(view_spec.general_autofill ? TRUE : FALSE);
  }
  if (auto settings5 = settings.try_query<abi::ICoreWebView2Settings5>()) {
    settings5->put_IsPinchZoomEnabled(view_spec.zoom_control ? TRUE : FALSE);
  }
  if (auto settings6 = settings.try_query<abi::ICoreWebView2Settings6>()) settings6->put_IsSwipeNavigationEnabled(FALSE);
  if (auto settings9 = settings.try_query<abi::ICoreWebView2Settings9>()) {
    settings9->put_IsNonClientRegionSupportEnabled(TRUE);
  }
  return {};
}

void apply_color_scheme(abi::ICoreWebView2& webview, bool dark) {
  ComPtr<abi::ICoreWebView2_13> webview13;
  if (FAILED(webview.QueryInterface(abi::iid_of<abi::ICoreWebView2_13>(), webview13.put_void())) || !webview13) {
    return;
  }
  ComPtr<abi::ICoreWebView2Profile> profile;
  if (FAILED(webview13->get_Profile(profile.put())) || !profile) return;
  profile->put_PreferredColorScheme(dark ? abi::PreferredColorScheme::dark : abi::PreferredColorScheme::light);
}

}  // namespace nolva::webview2
