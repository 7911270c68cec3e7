/*
 * Plays the browser's side of intercepted web requests: it serves the request's address, method,
 * headers and body, takes the response and logs the final answer. RequestedEventArgs ties the two
 * together. A handler either sets a response before it returns, or takes a Deferral and completes
 * it later; both ways end in answered(), which logs the response as it stands then. Two
 * process-wide sets of ids track which requests are deferred and which were answered. Objects and
 * strings handed out belong to the caller, who releases or frees them.
 */
#include "tests/windows/runtime_double/double_web_resource.hpp"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace nolva::runtime_double {

// The copy comes from the COM task allocator, so the receiver frees it with CoTaskMemFree. It is
// null when memory runs out.
wchar_t* co_task_copy(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Reads from the current position to the end. S_FALSE counts as success, so a short last chunk is
// kept: 5000 bytes can arrive as 4096, then 904, and a read of 0 ends the loop.
std::string read_stream(IStream* stream) {
  std::string out;
  if (!stream) return out;
  char chunk[4096];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof(chunk), &read)) && read > 0) out.append(chunk, read);
  return out;
}

// Serves prefix_, then filler_ bytes of 'x', then suffix_, without holding the filler in memory.
// With a 9-byte prefix and 5 filler bytes, filler_end is 14: positions 9 to 13 give 'x' and
// position 14 gives suffix_[0].
HRESULT GeneratedStream::Read(void* buffer, ULONG size, ULONG* read) {
  if (!buffer) return STG_E_INVALIDPOINTER;
  auto* out = static_cast<char*>(buffer);
  ULONG done = 0;
  const std::size_t filler_end = prefix_.size() + filler_;
  while (done < size && position_ < this->size()) {
    if (position_ < prefix_.size()) {
      out[done] = prefix_[position_];
    } else if (position_ < filler_end) {
      // The run stops at whichever comes first, the end of the caller's buffer or the end of the
      // filler.
      const std::size_t run = std::min<std::size_t>(size - done, filler_end - position_);
      std::memset(out + done, 'x', run);
      done += static_cast<ULONG>(run);
      position_ += run;
      continue;
    } else {
      out[done] = suffix_[position_ - filler_end];
    }
    ++done;
    ++position_;
  }
  if (read) *read = done;
  // A short read is still a success; S_FALSE tells the caller that the end was reached.
  return done < size ? S_FALSE : S_OK;
}

// Origins other than start and current count from the end. A target before 0 is refused and leaves
// the position alone; one past the end is accepted, and Read then returns 0 bytes.
HRESULT GeneratedStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  const long long base = origin == STREAM_SEEK_SET   ? 0
                         : origin == STREAM_SEEK_CUR ? static_cast<long long>(position_)
                                                     : static_cast<long long>(size());
  const long long target = base + move.QuadPart;
  if (target < 0) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<std::size_t>(target);
  if (position) position->QuadPart = position_;
  return S_OK;
}

HRESULT GeneratedStream::Stat(STATSTG* stat, DWORD) {
  if (!stat) return STG_E_INVALIDPOINTER;
  *stat = STATSTG{};
  stat->type = STGTY_STREAM;
  stat->cbSize.QuadPart = size();
  return S_OK;
}

namespace {
// Header names compare without regard to case, and a null name matches nothing.
bool same_name(const std::wstring& a, const wchar_t* b) { return b && _wcsicmp(a.c_str(), b) == 0; }
}  // namespace

HRESULT HeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
  Runtime::get().call("HttpHeadersCollectionIterator.GetCurrentHeader");
  if (!name || !value) return E_POINTER;
  if (index_ >= headers_.size()) return E_INVALIDARG;
  *name = co_task_copy(headers_[index_].first);
  *value = co_task_copy(headers_[index_].second);
  return S_OK;
}
HRESULT HeaderIterator::get_HasCurrentHeader(BOOL* has_current) {
  Runtime::get().call("HttpHeadersCollectionIterator.get_HasCurrentHeader");
  if (!has_current) return E_POINTER;
  *has_current = index_ < headers_.size();
  return S_OK;
}
HRESULT HeaderIterator::MoveNext(BOOL* has_next) {
  Runtime::get().call("HttpHeadersCollectionIterator.MoveNext");
  if (!has_next) return E_POINTER;
  // The index stops at the header count. With two headers the first move reports TRUE, the second
  // FALSE, and further moves stay FALSE.
  if (index_ < headers_.size()) ++index_;
  *has_next = index_ < headers_.size();
  return S_OK;
}

// The first header of that name wins when there are duplicates. On a miss the output is set to
// null, so the caller has nothing to free.
HRESULT RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  if (!value) return E_POINTER;
  for (const auto& [header, text] : headers_) {
    if (same_name(header, name)) {
      *value = co_task_copy(text);
      return S_OK;
    }
  }
  *value = nullptr;
  return E_INVALIDARG;
}
HRESULT RequestHeaders::Contains(LPCWSTR name, BOOL* value) {
  if (!value) return E_POINTER;
  *value = FALSE;
  for (const auto& header : headers_) *value |= same_name(header.first, name);
  return S_OK;
}
HRESULT RequestHeaders::GetIterator(abi::ICoreWebView2HttpHeadersCollectionIterator** value) {
  Runtime::get().call("HttpRequestHeaders.GetIterator");
  if (!value) return E_POINTER;
  *value = webview2::make_com<HeaderIterator>(headers_).detach();
  return S_OK;
}

HRESULT Request::get_Uri(LPWSTR* uri) {
  Runtime::get().call("WebResourceRequest.get_Uri");
  if (!uri) return E_POINTER;
  if (failing_uri_) return E_OUTOFMEMORY;
  *uri = co_task_copy(uri_);
  return S_OK;
}
HRESULT Request::get_Method(LPWSTR* method) {
  Runtime::get().call("WebResourceRequest.get_Method");
  if (!method) return E_POINTER;
  *method = co_task_copy(method_);
  return S_OK;
}
// A JSON text size takes precedence over a generated size, which takes precedence over the stored
// body. An empty body gives a null stream with S_OK, so callers must check the pointer as well as
// the result.
HRESULT Request::get_Content(IStream** content) {
  Runtime::get().call("WebResourceRequest.get_Content");
  if (!content) return E_POINTER;
  if (json_text_size_ > 0) {
    *content = webview2::make_com<GeneratedStream>("{\"text\":\"", json_text_size_, "\"}").detach();
    return S_OK;
  }
  // The size is swapped for 0 as the body is filled, so the fill happens on the first request only
  // and later calls reuse body_.
  if (generated_size_ > 0) body_.assign(std::exchange(generated_size_, 0), 'b');
  *content = body_.empty()
                 ? nullptr
                 : SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()), static_cast<UINT>(body_.size()));
  return S_OK;
}
HRESULT Request::get_Headers(abi::ICoreWebView2HttpRequestHeaders** headers) {
  Runtime::get().call("WebResourceRequest.get_Headers");
  if (!headers) return E_POINTER;
  *headers = webview2::make_com<RequestHeaders>(headers_).detach();
  return S_OK;
}

HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  Runtime::get().call("HttpResponseHeaders.AppendHeader", {{"name", nullable(name)}, {"value", nullable(value)}});
  if (!name || !value) return E_INVALIDARG;
  // Headers are kept in the order they were added, duplicates included.
  appended.emplace_back(name, value);
  return S_OK;
}

// Copying the ComPtr adds a reference, and detach() passes that one to the caller while content_
// keeps its own. The stream's read position is shared between them.
HRESULT Response::get_Content(IStream** content) {
  if (!content) return E_POINTER;
  *content = ComPtr<IStream>(content_).detach();
  return S_OK;
}
HRESULT Response::get_Headers(abi::ICoreWebView2HttpResponseHeaders** headers) {
  Runtime::get().call("WebResourceResponse.get_Headers");
  if (!headers) return E_POINTER;
  *headers = ComPtr<ResponseHeaders>(headers_).detach();
  return S_OK;
}
HRESULT Response::get_StatusCode(int* status) {
  if (!status) return E_POINTER;
  *status = status_;
  return S_OK;
}
HRESULT Response::get_ReasonPhrase(LPWSTR* reason) {
  if (!reason) return E_POINTER;
  *reason = co_task_copy(reason_);
  return S_OK;
}

json Response::describe() const {
  json headers = json::array();
  // Each header becomes a pair such as ["Content-Type","text/html"]; an object keyed by name would
  // lose duplicates and order.
  for (const auto& [name, value] : headers_->appended) headers.push_back({utf8(name.c_str()), utf8(value.c_str())});
  std::string body;
  if (content_) {
    LARGE_INTEGER start{};
    // The stream may already have been written or read, so it is rewound to capture the whole
    // body.
    content_->Seek(start, STREAM_SEEK_SET, nullptr);
    body = read_stream(content_.get());
  }
  return {{"status", status_},
          {"reason", utf8(reason_.c_str())},
          {"raw_headers", utf8(raw_headers_.c_str())},
          {"headers", headers},
          {"body", body}};
}

// An id enters when its Deferral is created and leaves on completion or release.
std::set<std::string>& outstanding_requests() {
  static std::set<std::string> ids;
  return ids;
}

std::set<std::string>& answered_requests() {
  static std::set<std::string> ids;
  return ids;
}

// Holding a reference to the arguments keeps them, and the response set on them, alive after the
// event handler has returned.
Deferral::Deferral(RequestedEventArgs* args, std::string id)
    : args_(ComPtr<RequestedEventArgs>::retain(args)), id_(std::move(id)) {
  outstanding_requests().insert(id_);
}

// Letting go of a deferral without completing it logs an event but no answer.
Deferral::~Deferral() {
  if (!completed_) {
    outstanding_requests().erase(id_);
    Runtime::get().event("deferral-released-unanswered", {{"id", id_}});
  }
}

HRESULT Deferral::Complete() {
  Runtime::get().call("Deferral.Complete", {{"id", id_}});
  // The first completion drops args_, so a second must stop here before it is used.
  if (completed_) {
    Runtime::get().event("deferral-completed-twice", {{"id", id_}});
    return E_UNEXPECTED;
  }
  completed_ = true;
  outstanding_requests().erase(id_);
  // The answer is logged before the reference is dropped, which may be the last one to the
  // arguments.
  args_->answered();
  args_.reset();
  return S_OK;
}

HRESULT RequestedEventArgs::get_Request(abi::ICoreWebView2WebResourceRequest** request) {
  Runtime::get().call("WebResourceRequestedEventArgs.get_Request", {{"id", id_}});
  if (!request) return E_POINTER;
  if (failing_request_) return E_FAIL;
  *request = ComPtr<Request>(request_).detach();
  return S_OK;
}
HRESULT RequestedEventArgs::get_Response(abi::ICoreWebView2WebResourceResponse** response) {
  if (!response) return E_POINTER;
  *response = ComPtr<abi::ICoreWebView2WebResourceResponse>(response_).detach();
  return S_OK;
}
HRESULT RequestedEventArgs::put_Response(abi::ICoreWebView2WebResourceResponse* response) {
  Runtime::get().call("WebResourceRequestedEventArgs.put_Response", {{"id", id_}});
  // Counts down scripted failures: with 2, the first two calls are refused and the third stores
  // its response. A refused call leaves the earlier response in place.
  if (failing_responses_ > 0) {
    --failing_responses_;
    return E_INVALIDARG;
  }
  response_ = ComPtr<abi::ICoreWebView2WebResourceResponse>::retain(response);
  return S_OK;
}
HRESULT RequestedEventArgs::GetDeferral(abi::ICoreWebView2Deferral** deferral) {
  Runtime::get().call("WebResourceRequestedEventArgs.GetDeferral", {{"id", id_}});
  if (!deferral) return E_POINTER;
  // From here on handler_returned() does nothing, and the answer waits for Deferral::Complete.
  deferred_ = true;
  *deferral = webview2::make_com<Deferral>(this, id_).detach();
  return S_OK;
}
HRESULT RequestedEventArgs::get_ResourceContext(abi::WebResourceContext* context) {
  if (!context) return E_POINTER;
  *context = abi::WebResourceContext::all;
  return S_OK;
}

// For the code that raises the event, to be called once the handler is back. Without a deferral, a
// response set by then is the final answer, and none means the request goes to the network.
void RequestedEventArgs::handler_returned() {
  if (deferred_) return;
  if (response_) {
    answered();
  } else {
    Runtime::get().event("request-left-to-network", {{"id", id_}});
  }
}

void RequestedEventArgs::answered() {
  answered_requests().insert(id_);
  json answer = {{"id", id_}};
  // The cast gives null when no response was set or it is not this double's own class; both are
  // logged as a null response.
  if (auto* ours = dynamic_cast<Response*>(response_.get())) {
    answer.update(ours->describe());
  } else {
    answer["response"] = nullptr;
  }
  Runtime::get().event("answer", answer);
}

}  // namespace nolva::runtime_double
