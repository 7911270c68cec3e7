/*
 * Gathers scripts under one mutex and hands them over as a batch.
 */
#include "platform/webview2/script_queue.hpp"

#include <utility>

namespace nolva::webview2 {

bool ScriptQueue::push(std::string script) {
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(script));
  return !std::exchange(posted_, true);
}

std::vector<std::string> ScriptQueue::take() {
  std::vector<std::string> scripts;
  std::lock_guard lock(mutex_);
  scripts.swap(waiting_);
  // Cleared under the swap's lock: a script pushed between the two would wait without a wake-up.
  posted_ = false;
  return scripts;
}

}  // namespace nolva::webview2
