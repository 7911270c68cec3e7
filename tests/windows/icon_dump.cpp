// Prints the default window icon as one line of hex: width, height, then the RGBA bytes. The executable
// inspection compares it with the image the executable's icon group starts with.

#include <cstdio>

#include "config/icon_image.hpp"
#include "icons/default_window_icon.hpp"

int main() {
  const auto& icon = nolva::icons::default_window_icon();
  std::printf("%u %u ", icon.width, icon.height);
  for (const auto byte : icon.pixels) std::printf("%02x", byte);
  std::printf("\n");
  return 0;
}
