#include "platform/system/thread_description.hpp"

#include <thread>

namespace nolva::system {
namespace {

// Namespace-scope objects are initialised on the program's first thread before main runs.
const std::thread::id g_first_thread = std::this_thread::get_id();

thread_local std::string t_description;

}  // namespace

Expected<void> describe_current_thread(std::string description) {
  auto described = set_system_thread_description(description);
  t_description = std::move(description);
  return described;
}

std::string_view current_thread_description() noexcept {
  if (!t_description.empty()) return t_description;
  return std::this_thread::get_id() == g_first_thread ? "main" : "unnamed";
}

}  // namespace nolva::system
