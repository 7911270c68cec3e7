#pragma once

// Scripts for the page from any thread, waiting for the window thread in their order. One wake-up is posted for
// however many scripts arrive before the window thread takes them.

#include <mutex>
#include <string>
#include <vector>

namespace nolva::webview2 {

class ScriptQueue {
 public:
  // True when the caller must post a task that takes the waiting scripts (none is posted yet).
  [[nodiscard]] bool push(std::string script);
  // Every script waiting, in order; the next push posts again.
  [[nodiscard]] std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> waiting_;
  bool posted_ = false;
};

}  // namespace nolva::webview2
