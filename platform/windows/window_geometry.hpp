#pragma once

// Where the main window goes and how large it is, in physical pixels. Pure arithmetic, so it is tested on every
// build; the Win32 shell supplies the monitor's numbers and the frame size.

#include <cstdint>

namespace nolva::windows {

struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  [[nodiscard]] std::int64_t width() const { return std::int64_t{right} - left; }
  [[nodiscard]] std::int64_t height() const { return std::int64_t{bottom} - top; }
  bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The effective DPI the system reports; 0 when it cannot tell, which counts as 96.
[[nodiscard]] double scale_factor_for_dpi(std::uint32_t dpi);

// round(logical x scale), clamped to 0 .. 2^32 - 1.
[[nodiscard]] std::uint32_t to_physical(double logical, double scale);
[[nodiscard]] PixelSize to_physical(double logical_width, double logical_height, double scale);

struct CentredWindow {
  double logical_x = 0;  // the requested position, back in logical pixels
  double logical_y = 0;
  std::int64_t x = 0;  // the same in physical pixels, as computed
  std::int64_t y = 0;
};

// Centres an outer size in the work area: x = L + (W - outer width) / 2, likewise y, dividing with truncation
// toward zero, so a window larger than the area starts left of or above it. The position is then converted back
// to logical pixels with the scale factor.
[[nodiscard]] CentredWindow centre_in_area(const PixelRect& area, std::int64_t outer_width, std::int64_t outer_height,
                                           double scale);

}  // namespace nolva::windows
