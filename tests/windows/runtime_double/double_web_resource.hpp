/*
 * Declares the COM objects that carry one intercepted request from the double to the host, and the
 * host's answer back. A RequestedEventArgs hands out its Request, from which the host reads
 * address, method, headers and content, and it takes a Response through put_Response, either while
 * the handler runs or later under a Deferral. Once the handlers have returned, handler_returned
 * settles which of these happened. Two shared sets of request ids tie this to the event script:
 * one lets a scripted event wait for an answer, the other shows what is still unanswered at close.
 */
#pragma once

// The double's intercepted-request objects: the event's arguments, request, headers, deferral and response.

#include <shlwapi.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/webview2/abi/webview2.hpp"
#include "platform/webview2/com_object.hpp"
#include "tests/windows/runtime_double/double_runtime.hpp"

namespace nolva::runtime_double {

using webview2::ComObject;
using webview2::ComPtr;
namespace abi = webview2::abi;
using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// The result goes out through LPWSTR out-parameters, which by COM convention the caller frees with
// CoTaskMemFree, so a pointer into a member string could not take its place.
wchar_t* co_task_copy(const std::wstring& text);
std::string read_stream(IStream* stream);

// A read-only stream of `prefix`, `filler` bytes of 'x' and `suffix`, made as it is read: a large body that costs
// this process nothing, as a real runtime's body lives in its own processes until the host reads it.
class GeneratedStream final : public ComObject<IStream, ISequentialStream>, Counted {
 public:
  GeneratedStream(std::string prefix, std::size_t filler, std::string suffix)
      : prefix_(std::move(prefix)), filler_(filler), suffix_(std::move(suffix)) {}
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  // The length of the whole body, of which only the two ends are stored. A prefix of 9 bytes, a
  // filler of 1000 and a suffix of 2 make 1011 bytes while the object holds 11.
  [[nodiscard]] std::size_t size() const { return prefix_.size() + filler_ + suffix_.size(); }
  std::string prefix_;
  std::size_t filler_;
  std::string suffix_;
  // An offset into the whole body, not into either string. With a prefix of 9 and a filler of
  // 1000, offset 9 is the first x and 1009 the first byte of the suffix.
  std::size_t position_ = 0;
};

class HeaderIterator final : public ComObject<abi::ICoreWebView2HttpHeadersCollectionIterator>, Counted {
 public:
  // The iterator owns its list, so it stays valid after the headers object it came from has been
  // released.
  explicit HeaderIterator(HeaderList headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has_current) override;
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override;

 private:
  HeaderList headers_;
  std::size_t index_ = 0;
};

class RequestHeaders final : public ComObject<abi::ICoreWebView2HttpRequestHeaders>, Counted {
 public:
  explicit RequestHeaders(HeaderList headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  // The out-pointer is left unwritten, so a caller has to look at the HRESULT before using it.
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, abi::ICoreWebView2HttpHeadersCollectionIterator**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIterator(abi::ICoreWebView2HttpHeadersCollectionIterator** value) override;

 private:
  HeaderList headers_;
};

class Request final : public ComObject<abi::ICoreWebView2WebResourceRequest>, Counted {
 public:
  // A body of `generated_size` bytes, when given, comes into this process only when the host first asks for the
  // content, as a real runtime's does, and then stays with the request. A body of `json_text_size` makes a JSON
  // object {"text":"xxx..."} with that many x, produced only as the host reads it.
  Request(std::wstring uri, std::wstring method, HeaderList headers, std::string body, std::size_t generated_size = 0,
          bool failing_uri = false, std::size_t json_text_size = 0)
      : uri_(std::move(uri)),
        method_(std::move(method)),
        headers_(std::move(headers)),
        body_(std::move(body)),
        generated_size_(generated_size),
        json_text_size_(json_text_size),
        failing_uri_(failing_uri) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(abi::ICoreWebView2HttpRequestHeaders** headers) override;

 private:
  std::wstring uri_;
  std::wstring method_;
  HeaderList headers_;
  // Not const, because a generated body is put into the request only when the content is first
  // asked for.
  std::string body_;
  std::size_t generated_size_;
  std::size_t json_text_size_;
  bool failing_uri_;
};

// Only adding is supported: the methods that read headers back return E_NOTIMPL, and the double
// looks at the list itself.
class ResponseHeaders final : public ComObject<abi::ICoreWebView2HttpResponseHeaders>, Counted {
 public:
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, abi::ICoreWebView2HttpHeadersCollectionIterator**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIterator(abi::ICoreWebView2HttpHeadersCollectionIterator**) override {
    return E_NOTIMPL;
  }
  // A list of pairs rather than a map, so one name can appear more than once, as Set-Cookie may.
  HeaderList appended;
};

class Response final : public ComObject<abi::ICoreWebView2WebResourceResponse>, Counted {
 public:
  // The raw header text given at creation is kept apart from the headers appended later, which
  // collect in an object made here, so get_Headers has something to return from the start.
  Response(ComPtr<IStream> content, int status, std::wstring reason, std::wstring raw_headers)
      : content_(std::move(content)),
        status_(status),
        reason_(std::move(reason)),
        raw_headers_(std::move(raw_headers)),
        headers_(webview2::make_com<ResponseHeaders>()) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(abi::ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }
  // What the page would receive.
  [[nodiscard]] json describe() const;

 private:
  ComPtr<IStream> content_;
  int status_;
  std::wstring reason_;
  std::wstring raw_headers_;
  ComPtr<ResponseHeaders> headers_;
};

class RequestedEventArgs;

class Deferral final : public ComObject<abi::ICoreWebView2Deferral>, Counted {
 public:
  // Constructor and destructor are defined elsewhere because args_ must add and release
  // references, which needs the complete type, and here RequestedEventArgs is only declared.
  Deferral(RequestedEventArgs* args, std::string id);
  ~Deferral() override;
  HRESULT STDMETHODCALLTYPE Complete() override;

 private:
  // A strong reference: the host may let go of the arguments when its handler returns and complete
  // the deferral much later. The arguments hold no pointer back to the deferral, so this makes no
  // reference cycle.
  ComPtr<RequestedEventArgs> args_;
  std::string id_;
  bool completed_ = false;
};

// Requests whose deferral is still out, by the script's request id; and those answered.
std::set<std::string>& outstanding_requests();
std::set<std::string>& answered_requests();

class RequestedEventArgs final : public ComObject<abi::ICoreWebView2WebResourceRequestedEventArgs>, Counted {
 public:
  // A scripted request can make its getter fail, or refuse its first `failing_responses` responses.
  RequestedEventArgs(ComPtr<Request> request, std::string id, bool failing_request = false, int failing_responses = 0)
      : request_(std::move(request)),
        id_(std::move(id)),
        failing_request_(failing_request),
        failing_responses_(failing_responses) {}
  HRESULT STDMETHODCALLTYPE get_Request(abi::ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(abi::ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(abi::ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(abi::ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE get_ResourceContext(abi::WebResourceContext* context) override;

  // After the handler returned: answered at once, deferred, or left to the network.
  void handler_returned();
  void answered();

 private:
  ComPtr<Request> request_;
  std::string id_;
  ComPtr<abi::ICoreWebView2WebResourceResponse> response_;
  bool failing_request_;
  // With 2, the first two responses are refused and the third is accepted; 0, the default, refuses
  // none.
  int failing_responses_;
  bool deferred_ = false;
};

}  // namespace nolva::runtime_double
