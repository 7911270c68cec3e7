/*
 * Keeps one process-wide record of a run: calls and events become JSON lines in a log file, and a
 * JSON script read at construction steers the answers. Call lines and event lines both end in
 * write(), which stamps and flushes them, while call() can divert to in-memory counters instead.
 * Work for the runtime thread goes through a message-only window, as queued tasks or one-shot
 * timers. bind_to_current_thread() has to run before post() or after(), on a thread that pumps
 * messages. One mutex guards the log, the counters and the task queue, but not the timers or the
 * bridge key.
 */
#include "tests/windows/runtime_double/double_runtime.hpp"

#include <fstream>
#include <sstream>

namespace nolva::runtime_double {

// Length -1 makes the conversion count the terminator, so "ab" yields 3 and the last resize cuts
// it to 2.
std::string utf8(const wchar_t* text) {
  if (!text || !*text) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(length - 1));
  return out;
}

std::wstring utf16(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

json nullable(const wchar_t* text) { return text ? json(utf8(text)) : json(nullptr); }

namespace {
std::wstring environment_value(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
  // When the buffer is too small the function returns the size it needs, so a value of 4096
  // characters or more counts as unset.
  return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}
}  // namespace

Runtime& Runtime::get() {
  static Runtime runtime;
  return runtime;
}

Runtime::Runtime() {
  if (auto path = environment_value(L"NOLVA_RUNTIME_DOUBLE_LOG"); !path.empty()) log_ = _wfopen(path.c_str(), L"ab");
  if (auto path = environment_value(L"NOLVA_RUNTIME_DOUBLE_SCRIPT"); !path.empty()) {
    std::ifstream file(path.c_str());
    std::stringstream text;
    text << file.rdbuf();
    script_ = json::parse(text.str(), nullptr, false);
    // A script that does not parse acts as an empty one; the parser is told not to throw.
    if (script_.is_discarded()) script_ = json::object();
  }
  // An unset script is JSON null and a valid one may be an array; flag() needs an object, since
  // value() throws on other types.
  if (!script_.is_object()) script_ = json::object();
}

bool Runtime::flag(const char* name) const { return script_.value(name, false); }

bool Runtime::refuses(const std::string& call) {
  const auto refused = script_.find("refuse");
  if (refused == script_.end() || !refused->is_array()) return false;
  for (const auto& name : *refused) {
    if (name.is_string() && name.get<std::string>() == call) {
      event("refused", {{"call", call}});
      return true;
    }
  }
  return false;
}

void Runtime::write(json line) {
  line["ms"] = GetTickCount64();
  std::lock_guard lock(mutex_);
  if (!log_) return;
  // Text that is not valid UTF-8 gets replacement characters; by default dump() would throw.
  const auto text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), log_);
  std::fflush(log_);
}

void Runtime::count_calls(bool on) {
  std::lock_guard lock(mutex_);
  counting_ = on;
  // Counts are cleared on starting, not on stopping, so they can still be read after counting
  // ends.
  if (on) call_counts_.clear();
}

json Runtime::call_counts() {
  std::lock_guard lock(mutex_);
  return call_counts_;
}

void Runtime::call(const std::string& name, json details) {
  {
    // This scope must end before write(), which takes the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    if (counting_) {
      ++call_counts_[name];
      return;
    }
  }
  details["call"] = name;
  // Until a thread is bound, thread_ is 0 and no call is marked.
  if (thread_ != 0 && GetCurrentThreadId() != thread_) details["wrong_thread"] = true;
  write(std::move(details));
}

void Runtime::event(const std::string& name, json details) {
  details["event"] = name;
  write(std::move(details));
}

void Runtime::look_for_bridge_key(const std::string& script) {
  // The request script holds it as: INVOKE_KEY = JSON.parse('"<key>"')
  static const std::string marker = "INVOKE_KEY = JSON.parse('\"";
  const auto start = script.find(marker);
  if (start == std::string::npos) return;
  const auto end = script.find("\"')", start + marker.size());
  if (end == std::string::npos) return;
  bridge_key_ = script.substr(start + marker.size(), end - start - marker.size());
  event("bridge-key-seen", {{"length", bridge_key_.size()}});
}

std::string Runtime::with_bridge_key(std::string text) const {
  static const std::string placeholder = "$BRIDGE_KEY";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), bridge_key_);
    // Stepping past the inserted key keeps the search from looking inside it again.
    at += bridge_key_.size();
  }
  return text;
}

void Runtime::object_destroyed() {
  if (--live_ == 0) event("all-released");
}

void Runtime::bind_to_current_thread() {
  if (dispatcher_) return;
  thread_ = GetCurrentThreadId();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &Runtime::dispatcher_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"RuntimeDoubleDispatcher";
  RegisterClassExW(&window_class);
  dispatcher_ = CreateWindowExW(0, L"RuntimeDoubleDispatcher", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
}

void Runtime::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  PostMessageW(dispatcher_, WM_APP, 0, 0);
}

// Call this on the bound thread: timers_ has no lock, and SetTimer needs a window of the calling
// thread.
void Runtime::after(unsigned milliseconds, std::function<void()> task) {
  const UINT_PTR id = next_timer_++;
  timers_[id] = std::move(task);
  SetTimer(dispatcher_, id, milliseconds, nullptr);
}

LRESULT CALLBACK Runtime::dispatcher_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto& self = get();
  if (message == WM_APP) {
    std::function<void()> task;
    {
      std::lock_guard lock(self.mutex_);
      if (self.tasks_.empty()) return 0;
      // The task is moved out under the lock but run after it is released, so it may itself call
      // post().
      task = std::move(self.tasks_.front());
      self.tasks_.pop_front();
    }
    task();
    return 0;
  }
  if (message == WM_TIMER) {
    // Windows timers repeat, so this one is stopped before its task runs once.
    KillTimer(window, wparam);
    auto found = self.timers_.find(wparam);
    if (found == self.timers_.end()) return 0;
    auto task = std::move(found->second);
    self.timers_.erase(found);
    task();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace nolva::runtime_double
