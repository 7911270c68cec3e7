#pragma once

#include <cstdint>
#include <span>

namespace nolva::config {

// An image as constant data of the program: 8-bit red, green, blue, alpha per pixel, rows top to bottom, pixels
// left to right, no padding (width * 4 bytes per row). The bytes are referenced, never copied.
struct IconImage {
  std::span<const std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace nolva::config
