/*
 * Converts between logical and physical pixels and centres a window in an area, from the arguments
 * alone and with no state, so a caller gets the scale first and passes it to the rest.
 */
#include "platform/windows/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nolva::windows {

double scale_factor_for_dpi(std::uint32_t dpi) { return dpi == 0 ? 1.0 : static_cast<double>(dpi) / 96.0; }

// Halves round away from zero: 101 at scale 1.5 is 151.5 and gives 152.
std::uint32_t to_physical(double logical, double scale) {
  const double value = std::round(logical * scale);
  if (!(value > 0)) return 0;  // also NaN
  constexpr double max = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::min(value, max));
}

PixelSize to_physical(double logical_width, double logical_height, double scale) {
  return {to_physical(logical_width, scale), to_physical(logical_height, scale)};
}

CentredWindow centre_in_area(const PixelRect& area, std::int64_t outer_width, std::int64_t outer_height, double scale) {
  CentredWindow out;
  // Signed integer division truncates toward zero, as the placement rule requires.
  out.x = area.left + (area.width() - outer_width) / 2;
  // An area 1040 high with an outer height of 1200 gives -160 / 2 = -80 from its top.
  out.y = area.top + (area.height() - outer_height) / 2;
  out.logical_x = static_cast<double>(out.x) / scale;
  out.logical_y = static_cast<double>(out.y) / scale;
  return out;
}

}  // namespace nolva::windows
