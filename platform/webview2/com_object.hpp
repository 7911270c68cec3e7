#pragma once

// Our own COM objects: reference counting and QueryInterface in one place, and handlers made from functions.

#include <atomic>
#include <exception>
#include <type_traits>
#include <utility>

#include "platform/webview2/com_ptr.hpp"

namespace nolva::webview2 {

// Implements IUnknown for an object exposing `Interface`; `Also` lists the interfaces it derives from, which
// QueryInterface answers with the same pointer.
template <class Interface, class... Also>
class ComObject : public Interface {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, abi::iid_of<Interface>()) ||
        (IsEqualIID(riid, abi::iid_of<Also>()) || ...)) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// Creates a COM object with its first reference owned by the returned pointer.
template <class T, class... Args>
[[nodiscard]] ComPtr<T> make_com(Args&&... args) {
  return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

namespace detail {
template <class Interface, class Fn, class Method>
class Callback;

// A handler interface's single Invoke method, forwarded to a function. Exceptions stop here.
template <class Interface, class Fn, class... Args>
class Callback<Interface, Fn, HRESULT (Interface::*)(Args...)> final : public ComObject<Interface> {
 public:
  explicit Callback(Fn fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<Fn&, Args...>>) {
        fn_(args...);
        return S_OK;
      } else {
        return fn_(args...);
      }
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  Fn fn_;
};
}  // namespace detail

// A handler object for `Interface` (one Invoke method) that calls `fn` with Invoke's arguments.
template <class Interface, class Fn>
[[nodiscard]] ComPtr<Interface> make_callback(Fn fn) {
  using Impl = detail::Callback<Interface, Fn, decltype(&Interface::Invoke)>;
  return ComPtr<Interface>::adopt(new Impl(std::move(fn)));
}

}  // namespace nolva::webview2
