#pragma once

// The runtime double's process-wide state: the call log, the scripted events and the runtime thread's task queue.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace nolva::runtime_double {

using json = nlohmann::json;

std::string utf8(const wchar_t* text);
std::wstring utf16(const std::string& text);
json nullable(const wchar_t* text);

class Runtime {
 public:
  static Runtime& get();

  // One JSON line per call the double receives ("call": "<Interface>.<method>") or per event it raises or
  // observes ("event": ...). A call on another thread than the one that created the environment is marked.
  void call(const std::string& name, json details = json::object());
  void event(const std::string& name, json details = json::object());
  // While counting, calls are counted by name instead of logged (a flood of requests would drown the log).
  void count_calls(bool on);
  [[nodiscard]] json call_counts();

  // The scripted run, from the file named by NOLVA_RUNTIME_DOUBLE_SCRIPT; empty when none.
  [[nodiscard]] const json& script() const { return script_; }
  [[nodiscard]] bool flag(const char* name) const;
  // Whether the script's "refuse" list names this call ("Settings.put_AreDevToolsEnabled"): the double then
  // answers it with E_FAIL, as a runtime that turned the call down would, and logs a "refused" event.
  [[nodiscard]] bool refuses(const std::string& call);

  // Work for the runtime thread (the thread that created the environment), run from its message queue.
  void bind_to_current_thread();
  void post(std::function<void()> task);
  void after(unsigned milliseconds, std::function<void()> task);

  // The page bridge's per-run key, read from the document-created scripts the program installs; scripted
  // requests and messages carry it where they say "$BRIDGE_KEY".
  void look_for_bridge_key(const std::string& script);
  [[nodiscard]] std::string with_bridge_key(std::string text) const;

  // Live objects of the double; "all-released" is logged when the last one goes.
  void object_created() { ++live_; }
  void object_destroyed();

 private:
  Runtime();
  void write(json line);
  static LRESULT CALLBACK dispatcher_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::mutex mutex_;
  std::FILE* log_ = nullptr;
  json script_;
  DWORD thread_ = 0;
  HWND dispatcher_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
  std::atomic<long> live_{0};
  std::string bridge_key_;
  bool counting_ = false;
  std::map<std::string, std::size_t> call_counts_;
};

// Counts the double's objects.
struct Counted {
  Counted() { Runtime::get().object_created(); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() { Runtime::get().object_destroyed(); }
};

}  // namespace nolva::runtime_double
