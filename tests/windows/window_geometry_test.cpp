#include "platform/windows/window_geometry.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace nolva::windows {
namespace {

TEST(WindowGeometry, ScaleFactorFromDpi) {
  EXPECT_DOUBLE_EQ(scale_factor_for_dpi(96), 1.0);
  EXPECT_DOUBLE_EQ(scale_factor_for_dpi(144), 1.5);
  EXPECT_DOUBLE_EQ(scale_factor_for_dpi(120), 1.25);
  EXPECT_DOUBLE_EQ(scale_factor_for_dpi(0), 1.0);  // unknown DPI counts as 96
}

TEST(WindowGeometry, PhysicalSizeRoundsAndClamps) {
  struct Case {
    double logical;
    double scale;
    std::uint32_t physical;
  };
  const Case cases[] = {
      {1240, 1.0, 1240},
      {860, 1.5, 1290},
      {1240, 1.5, 1860},
      {1240, 1.25, 1550},
      {421, 1.25, 526},  // 526.25 rounds down
      {422, 1.25, 528},  // 527.5 rounds half away from zero
      {-5, 1.0, 0},
      {1e12, 1.0, std::numeric_limits<std::uint32_t>::max()},
      {std::numeric_limits<double>::quiet_NaN(), 1.0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_physical(c.logical, c.scale), c.physical) << c.logical << " x " << c.scale;
  }
  EXPECT_EQ(to_physical(1240, 860, 1.5), (PixelSize{1860, 1290}));
}

TEST(WindowGeometry, CentresInTheWorkAreaWithTruncatingDivision) {
  struct Case {
    PixelRect area;
    std::int64_t width, height;
    double scale;
    std::int64_t x, y;
    double logical_x, logical_y;
  };
  const Case cases[] = {
      // A work area with the taskbar at the bottom; the frame makes the outer size odd.
      {{0, 0, 1920, 1040}, 1255, 899, 1.0, 332, 70, 332, 70},
      // Negative differences truncate toward zero: (1024 - 1255) / 2 = -115, not -116.
      {{0, 0, 1024, 700}, 1255, 899, 1.0, -115, -99, -115, -99},
      // A work area that does not start at the origin (taskbar on the left or top).
      {{60, 40, 1920, 1080}, 1255, 899, 1.0, 362, 110, 362, 110},
      // At 150 %, the position goes back to logical pixels.
      {{0, 0, 2880, 1620}, 1883, 1326, 1.5, 498, 147, 332, 98},
  };
  for (const auto& c : cases) {
    const auto placed = centre_in_area(c.area, c.width, c.height, c.scale);
    EXPECT_EQ(placed.x, c.x);
    EXPECT_EQ(placed.y, c.y);
    EXPECT_DOUBLE_EQ(placed.logical_x, c.logical_x);
    EXPECT_DOUBLE_EQ(placed.logical_y, c.logical_y);
  }
}

}  // namespace
}  // namespace nolva::windows
