#pragma once

// The local page scheme: addresses local://localhost/<path> answered from the embedded asset table.

#include <memory>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"
#include "platform/shell/web_request.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::assets {

inline constexpr std::string_view kLocalSchemeName = "local";

// The answer to one request for `url` (as the handler sees it: "local://localhost/index.html"). Query and fragment
// are ignored; an address on another host serves the root page; a path that misses falls back to "/index.html".
// Status 200 with "Access-Control-Allow-Origin" and "content-type", in that order; status 500 with "content-type"
// "text/plain", the origin header and "asset not found: <path>" when nothing in the table matches.
shell::WebResponse answer_local_request(const AssetTable& assets, std::string_view webview_origin,
                                        std::string_view url);

// The handler installed in a web view whose origin is `webview_origin`. Only the request's address counts. Each
// answer is built on the loop's task pool and delivered through the responder exactly once. The loop must outlive
// the handler (it lives for the whole run).
shell::SchemeHandler make_local_scheme_handler(shell::EventLoop& loop, std::shared_ptr<const AssetTable> assets,
                                               std::string webview_origin);

// The same handler under the scheme name, ready for a web view's list of schemes.
shell::SchemeRegistration local_scheme_registration(shell::EventLoop& loop, std::shared_ptr<const AssetTable> assets,
                                                    std::string webview_origin);

}  // namespace nolva::assets
