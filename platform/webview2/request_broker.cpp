#include "platform/webview2/request_broker.hpp"

#include <shlwapi.h>

#include <climits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/shell/reason_phrase.hpp"
#include "platform/shell/scheme_address.hpp"
#include "platform/webview2/com_object.hpp"
#include "platform/webview2/creation_chain.hpp"
#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

namespace {

// The one answer to a request the host could not take or answer, whatever the reason.
shell::WebResponse request_failure_response() {
  constexpr std::string_view text = "request could not be handled";
  return {500, {{"Content-Type", "text/plain"}}, std::vector<std::uint8_t>(text.begin(), text.end())};
}

std::vector<std::uint8_t> read_all(IStream* stream) {
  std::vector<std::uint8_t> bytes;
  // Sized once from the stream's own length where it tells it, so a large body is never copied while it grows.
  STATSTG stat{};
  constexpr ULONGLONG kMostReserved = ULONGLONG{1} << 31;
  if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart <= kMostReserved) {
    bytes.reserve(static_cast<std::size_t>(stat.cbSize.QuadPart));
  }
  std::uint8_t chunk[16384];
  while (true) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(chunk, sizeof(chunk), &read);
    if (FAILED(hr)) break;
    bytes.insert(bytes.end(), chunk, chunk + read);
    if (hr != S_OK || read < sizeof(chunk)) break;
  }
  return bytes;
}

}  // namespace

RequestBroker::RequestBroker(std::function<void(shell::Task)> post,
                             const std::vector<shell::SchemeRegistration>& schemes, bool secure)
    : post_(std::move(post)), schemes_(schemes), secure_(secure) {}

Expected<void> RequestBroker::install(abi::ICoreWebView2& webview, ComPtr<abi::ICoreWebView2Environment> environment,
                                      shell::WebViewRef owner) {
  environment_ = std::move(environment);
  owner_ = std::move(owner);
  if (schemes_.empty()) return {};
  EventRegistrationToken token{};
  auto requested = make_callback<abi::ICoreWebView2WebResourceRequestedEventHandler>(
      [weak = weak_from_this()](abi::ICoreWebView2*, abi::ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        auto self = weak.lock();
        return self && args ? self->on_requested(args) : S_OK;
      });
  if (HRESULT hr = webview.add_WebResourceRequested(requested.get(), &token); FAILED(hr)) return webview_error(hr);
  // The filter that also selects by request source where the runtime has it, so workers' requests arrive too.
  ComPtr<abi::ICoreWebView2_22> webview22;
  if (FAILED(webview.QueryInterface(abi::iid_of<abi::ICoreWebView2_22>(), webview22.put_void()))) webview22.reset();
  for (const auto& scheme : schemes_) {
    const auto filter = widen(shell::request_filter(scheme.name, secure_));
    const HRESULT hr = webview22
                           ? webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                                 filter.c_str(), abi::WebResourceContext::all, abi::WebResourceRequestSourceKinds::all)
                           : webview.AddWebResourceRequestedFilter(filter.c_str(), abi::WebResourceContext::all);
    if (FAILED(hr)) return webview_error(hr);
  }
  return {};
}

void RequestBroker::release_all() noexcept {
  pending_.clear();
  held_unanswered_.clear();
  environment_.reset();
}

// Only our schemes' filters raise this event, so whatever goes wrong here is answered: a failure returned to the
// runtime, or no response, would send the request (and its key header) on to the network.
HRESULT RequestBroker::on_requested(abi::ICoreWebView2WebResourceRequestedEventArgs* args) {
  std::uint64_t id = 0;
  try {
    if (take(args, id)) return S_OK;
  } catch (...) {
  }
  refuse(args, id);
  return S_OK;
}

void RequestBroker::refuse(abi::ICoreWebView2WebResourceRequestedEventArgs* args, std::uint64_t id) noexcept {
  try {
    if (id != 0 && pending_.contains(id)) return answer(id, request_failure_response());
    if (auto failure = make_response(request_failure_response())) args->put_Response(failure.get());
  } catch (...) {
  }
}

bool RequestBroker::take(abi::ICoreWebView2WebResourceRequestedEventArgs* args, std::uint64_t& id) {
  ComPtr<abi::ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return false;
  CoTaskString uri;
  if (FAILED(request->get_Uri(uri.put()))) return false;
  const std::string address = uri.utf8();
  const shell::SchemeRegistration* scheme = nullptr;
  for (const auto& candidate : schemes_) {
    if (candidate.handler && shell::belongs_to_scheme(address, candidate.name, secure_)) {
      scheme = &candidate;
      break;
    }
  }
  if (!scheme) return true;

  shell::WebRequest web_request;
  CoTaskString method;
  if (SUCCEEDED(request->get_Method(method.put()))) web_request.method = method.utf8();
  web_request.url = shell::scheme_address(address, scheme->name, secure_);
  ComPtr<abi::ICoreWebView2HttpRequestHeaders> headers;
  ComPtr<abi::ICoreWebView2HttpHeadersCollectionIterator> iterator;
  if (SUCCEEDED(request->get_Headers(headers.put())) && headers && SUCCEEDED(headers->GetIterator(iterator.put())) &&
      iterator) {
    BOOL has_current = FALSE;
    while (SUCCEEDED(iterator->get_HasCurrentHeader(&has_current)) && has_current) {
      CoTaskString name;
      CoTaskString value;
      if (SUCCEEDED(iterator->GetCurrentHeader(name.put(), value.put()))) {
        web_request.headers.push_back({name.utf8(), value.utf8()});
      }
      BOOL has_next = FALSE;
      if (FAILED(iterator->MoveNext(&has_next)) || !has_next) break;
    }
  }
  const bool admitted = !scheme->screen || scheme->screen(web_request);
  if (admitted) {
    ComPtr<IStream> content;
    if (SUCCEEDED(request->get_Content(content.put())) && content) web_request.body = read_all(content.get());
  }

  ComPtr<abi::ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return false;
  if (!admitted) {
    // Held unanswered until the web view closes, by its deferral alone: not its arguments, and so not its body.
    held_unanswered_.push_back(std::move(deferral));
    return true;
  }
  id = next_request_++;
  pending_.emplace(
      id, PendingRequest{ComPtr<abi::ICoreWebView2WebResourceRequestedEventArgs>::retain(args), std::move(deferral)});
  // The handler may answer from any thread; the answer is carried back to this one. A request it never answers
  // (the bridge drops some) stays pending, deferral and all, until the web view closes: completing the deferral
  // without a response would send the request on to the network.
  shell::Responder respond([post = post_, weak = weak_from_this(), id](shell::WebResponse response) {
    post([weak, id, response = std::move(response)] {
      if (auto self = weak.lock()) self->answer(id, response);
    });
  });
  scheme->handler(owner_, std::move(web_request), std::move(respond));
  return true;
}

ComPtr<abi::ICoreWebView2WebResourceResponse> RequestBroker::make_response(const shell::WebResponse& response) {
  if (!environment_) return {};
  ComPtr<IStream> body;
  if (!response.body.empty()) {
    if (response.body.size() > UINT_MAX) return {};
    body = ComPtr<IStream>::adopt(SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
    if (!body) return {};
  }
  const std::wstring reason = widen(shell::reason_phrase(response.status));
  ComPtr<abi::ICoreWebView2WebResourceResponse> out;
  if (FAILED(
          environment_->CreateWebResourceResponse(body.get(), response.status, reason.c_str(), nullptr, out.put())) ||
      !out) {
    return {};
  }
  if (!response.headers.empty()) {
    // Header by header rather than as one text block, so no value can smuggle in a line of its own.
    ComPtr<abi::ICoreWebView2HttpResponseHeaders> headers;
    if (FAILED(out->get_Headers(headers.put())) || !headers) return {};
    for (const auto& header : response.headers) {
      if (FAILED(headers->AppendHeader(widen(header.name).c_str(), widen(header.value).c_str()))) return {};
    }
  }
  return out;
}

// A response that cannot be made or set gives way to the fixed failure. Only when even that cannot be set is the
// request held unanswered until the web view closes: completing it without a response would send it to the
// network.
void RequestBroker::answer(std::uint64_t id, const shell::WebResponse& response) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  // The arguments stay referenced until the deferral is complete.
  PendingRequest request = std::move(found->second);
  pending_.erase(found);
  const auto set = [&request](const ComPtr<abi::ICoreWebView2WebResourceResponse>& made) {
    return made && SUCCEEDED(request.args->put_Response(made.get()));
  };
  if (set(make_response(response)) || set(make_response(request_failure_response()))) {
    request.deferral->Complete();
  } else {
    held_unanswered_.push_back(std::move(request.deferral));
  }
}

}  // namespace nolva::webview2
