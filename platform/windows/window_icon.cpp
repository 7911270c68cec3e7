/*
 * Builds a system icon from raw RGBA pixels. The image is checked first, then copied into a 32-bit
 * colour bitmap with red and blue swapped, paired with an empty mask and handed to the system. The
 * bitmaps and the icon sit in owning handles, so an early return releases whatever was already
 * made.
 */
#include "platform/windows/window_icon.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "config/icon_image.hpp"

namespace nolva::windows {
namespace {

struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const noexcept { DeleteObject(bitmap); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

}  // namespace

Expected<IconHandle> make_icon(const config::IconImage& image) {
  const std::uint64_t width = image.width;
  const std::uint64_t height = image.height;
  // The side limit comes before the size comparison and keeps the product small, at most 1024 *
  // 1024 * 4 = 4194304 bytes.
  if (width == 0 || height == 0 || width > 1024 || height > 1024 || image.pixels.size() != width * height * 4) {
    return fail("invalid icon image");
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = -static_cast<LONG>(height);  // top-down rows, as the image stores them
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;

  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  BitmapHandle colour(
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) return fail("failed to create the icon bitmap");

  // Icons keep straight (not premultiplied) alpha in BGRA order; the system premultiplies when it draws.
  auto* out = static_cast<std::uint8_t*>(bits);
  const auto& in = image.pixels;
  // Rows of 32-bit pixels need no padding, so one run over the buffer covers the whole image, and
  // the size check above guarantees complete groups of four.
  for (std::size_t i = 0; i < in.size(); i += 4) {
    out[i + 0] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i + 0];
    out[i + 3] = in[i + 3];
  }
  GdiFlush();

  // The AND mask is ignored for 32-bit images with alpha, but CreateIconIndirect requires one.
  std::vector<std::uint8_t> mask_bits(((width + 15) / 16) * 2 * height, 0);
  // Mask rows are padded to 16 bits: a width of 17 gives (17 + 15) / 16 = 2 words, 4 bytes a row.
  BitmapHandle mask(CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, mask_bits.data()));
  if (!mask) return fail("failed to create the icon mask");

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask.get();
  info.hbmColor = colour.get();
  // CreateIconIndirect copies both bitmaps, so they can be freed on return while the icon lives
  // on.
  IconHandle icon(CreateIconIndirect(&info));
  if (!icon) return fail("failed to create the window icon");
  return icon;
}

}  // namespace nolva::windows
