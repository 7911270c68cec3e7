#pragma once

// Hears from the system when the network may be back, without polling: the connectivity hint notification
// (Windows 10 version 2004 and later), looked up at run time. On an older system, or where the system refuses
// it, nothing is heard and the caller's own schedule stands alone.

#include <functional>
#include <memory>

namespace nolva::webview2 {

class NetworkWatch {
 public:
  // `reachable` runs on a system thread whenever the system reports local or internet access.
  explicit NetworkWatch(std::function<void()> reachable);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  [[nodiscard]] bool active() const noexcept { return handle_ != nullptr; }

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  void* handle_ = nullptr;
};

}  // namespace nolva::webview2
