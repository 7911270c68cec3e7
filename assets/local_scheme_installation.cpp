/*
 * Works out the origin of the start address first and appends the scheme only on success, so each
 * registered handler has a definite origin to put in its answers.
 */
#include "assets/local_scheme_installation.hpp"

#include "assets/local_scheme.hpp"
#include "assets/webview_origin.hpp"

namespace nolva::assets {

Expected<void> install_local_scheme(shell::WebViewSpec& view_spec, shell::EventLoop& loop,
                                    std::shared_ptr<const AssetTable> assets) {
  auto origin = webview_origin(view_spec.start_url, view_spec.secure_local_scheme);
  if (!origin) return Unexpected(std::move(origin).error());
  view_spec.schemes.push_back(local_scheme_registration(loop, std::move(assets), std::move(*origin)));
  return {};
}

}  // namespace nolva::assets
