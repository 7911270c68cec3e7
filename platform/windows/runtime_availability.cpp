#include "platform/windows/runtime_availability.hpp"

#include "platform/webview2/loader.hpp"

namespace nolva::windows {

bool webview_runtime_available() noexcept {
  // Asked with no browser folder of our own: the loader applies the documented overrides, then looks for an
  // installed runtime. Any failure means "not installed".
  try {
    return webview2::available_browser_version(nullptr).has_value();
  } catch (...) {
    return false;  // out of memory while searching
  }
}

}  // namespace nolva::windows
