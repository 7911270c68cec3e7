/*
 * Answers page requests on the local scheme from the asset table. The handler moves each request's
 * address into a task on the event loop, where answer_local_request reduces it to a decoded path,
 * tries up to four keys in the table and builds the headers around the first body found. If all
 * four miss, not_found supplies the answer. The tasks share only the read-only table, so they may
 * run at the same time.
 */
#include "assets/local_scheme.hpp"

#include <exception>

#include "assets/asset_key.hpp"
#include "assets/content_type.hpp"
#include "platform/base/utf8.hpp"
#include "platform/url/percent_encoding.hpp"

namespace nolva::assets {

namespace {

// The scheme part must stay equal to kLocalSchemeName, or every address would be taken for another
// host and get the root page.
constexpr std::string_view kLocalhostPrefix = "local://localhost";

shell::Bytes to_bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string_view as_text(const shell::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

shell::WebResponse not_found(std::string_view webview_origin, std::string_view requested_path) {
  shell::WebResponse response;
  response.status = 500;
  response.headers = {{"content-type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(webview_origin)}};
  response.body = to_bytes("asset not found: " + std::string(requested_path));
  return response;
}

}  // namespace

shell::WebResponse answer_local_request(const AssetTable& assets, std::string_view webview_origin,
                                        std::string_view url) {
  // The cut comes before percent decoding, so an escaped "%3F" stays in the path: "/a%3Fb?x=1"
  // ends up as "a?b".
  const std::string_view address = url.substr(0, url.find_first_of("?#"));
  std::string_view raw_path = address.starts_with(kLocalhostPrefix) ? address.substr(kLocalhostPrefix.size()) : "";
  if (raw_path.ends_with('/')) raw_path.remove_suffix(1);

  std::string requested_path = utf8::to_valid(url::percent_decode(raw_path));
  if (requested_path.empty()) {
    requested_path = "index.html";
  } else if (requested_path.front() == '/') {
    requested_path.erase(0, 1);
  }

  // Formed one at a time: most requests hit with the first key.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // For "docs/intro" the keys are "/docs/intro", "/docs/intro.html", "/docs/intro/index.html"
    // and "/index.html".
    const std::string key = normalize_asset_key(attempt == 0   ? requested_path
                                                : attempt == 1 ? requested_path + ".html"
                                                : attempt == 2 ? requested_path + "/index.html"
                                                               : std::string("index.html"));
    auto body = assets.get(key);
    // An undecodable body gives nullopt too, so such an entry also falls through to the next key.
    if (!body) continue;
    // Pages go out as well-formed UTF-8; the usual, already valid page is left as it is.
    if (key.ends_with(".html") && !utf8::is_valid(as_text(*body))) body = to_bytes(utf8::to_valid(as_text(*body)));
    shell::WebResponse response;
    // The type is judged by the requested path, not by the key that hit, and the body must be read
    // here, before the move below empties it.
    response.headers = {{"Access-Control-Allow-Origin", std::string(webview_origin)},
                        {"content-type", std::string(content_type_for(requested_path, *body))}};
    response.body = std::move(*body);
    return response;
  }
  return not_found(webview_origin, requested_path);
}

shell::SchemeHandler make_local_scheme_handler(shell::EventLoop& loop, std::shared_ptr<const AssetTable> assets,
                                               std::string webview_origin) {
  return [&loop, assets = std::move(assets), origin = std::move(webview_origin)](
             const shell::WebViewRef&, shell::WebRequest request, shell::Responder respond) {
    // Tasks must be copyable, the responder is not: it travels in a shared holder.
    auto responder = std::make_shared<shell::Responder>(std::move(respond));
    // The task owns what it uses: the shared pointer keeps the table alive even if the handler is
    // destroyed before the task runs.
    loop.spawn([assets, origin, url = std::move(request.url), responder] {
      try {
        (*responder)(answer_local_request(*assets, origin, url));
      } catch (const std::exception& error) {
        // Out of memory while decoding is the only way here; the request still gets its one answer.
        shell::WebResponse failure{
            500, {{"content-type", "text/plain"}, {"Access-Control-Allow-Origin", origin}}, to_bytes(error.what())};
        (*responder)(std::move(failure));
      }
    });
  };
}

shell::SchemeRegistration local_scheme_registration(shell::EventLoop& loop, std::shared_ptr<const AssetTable> assets,
                                                    std::string webview_origin) {
  return {
      std::string(kLocalSchemeName), make_local_scheme_handler(loop, std::move(assets), std::move(webview_origin)), {}};
}

}  // namespace nolva::assets
