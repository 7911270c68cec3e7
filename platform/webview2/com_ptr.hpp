#pragma once

// An owning COM interface pointer: one reference, released when it goes.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/webview2/abi/base.hpp"

namespace nolva::webview2 {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  // From a pointer to a derived class (an object of ours to one of its interfaces).
  template <class U>
  requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) ComPtr(ComPtr<U> other)
  noexcept : ptr_(other.detach()) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller owns (a fresh object, an out-parameter).
  [[nodiscard]] static ComPtr adopt(T* ptr) noexcept {
    ComPtr out;
    out.ptr_ = ptr;
    return out;
  }
  // Adds a reference of our own to a borrowed pointer (a handler's argument).
  [[nodiscard]] static ComPtr retain(T* ptr) noexcept {
    if (ptr) ptr->AddRef();
    return adopt(ptr);
  }

  [[nodiscard]] T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  // For an out-parameter: releases what is held and hands out the slot.
  [[nodiscard]] T** put() noexcept {
    reset();
    return &ptr_;
  }
  [[nodiscard]] void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  [[nodiscard]] T* detach() noexcept { return std::exchange(ptr_, nullptr); }
  void reset() noexcept {
    if (auto* ptr = std::exchange(ptr_, nullptr)) ptr->Release();
  }

  // Another interface of the same object; empty when the object does not have it.
  template <class U>
  [[nodiscard]] ComPtr<U> try_query() const noexcept {
    ComPtr<U> out;
    if (ptr_ && FAILED(ptr_->QueryInterface(abi::iid_of<U>(), out.put_void()))) out.reset();
    return out;
  }

 private:
  T* ptr_ = nullptr;
};

}  // namespace nolva::webview2
