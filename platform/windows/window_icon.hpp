#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "platform/base/expected.hpp"

namespace nolva::config {
struct IconImage;
}  // namespace nolva::config

namespace nolva::windows {

struct IconDeleter {
  void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// A system icon with the image's pixels (RGBA rows, top to bottom). Fails for an empty or inconsistent image or
// when the system cannot make the bitmaps.
Expected<IconHandle> make_icon(const config::IconImage& image);

}  // namespace nolva::windows
