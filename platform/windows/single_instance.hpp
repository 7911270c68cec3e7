#pragma once

// One program per web-view data folder in this session: the first run holds a named mutex (in the session's
// namespace, named from the case-folded full path of the folder) and a message-only window named the same way;
// a later run finds both, hands the foreground right to the first run's process and asks it to bring its window
// to the front, then ends.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/base/expected.hpp"

namespace nolva::windows {

class SingleInstance {
 public:
  // This run's claim on the folder, or nullptr when another run holds it (that run has then been asked to come
  // to the front). `bring_to_front` runs on this thread whenever a later run asks.
  static Expected<std::unique_ptr<SingleInstance>> claim(const std::wstring& folder,
                                                         std::function<void()> bring_to_front);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The name both objects carry for a folder.
  [[nodiscard]] static std::wstring name_for(const std::wstring& folder);

 private:
  SingleInstance() = default;
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HANDLE mutex_ = nullptr;
  HWND window_ = nullptr;
  std::function<void()> bring_to_front_;
};

}  // namespace nolva::windows
