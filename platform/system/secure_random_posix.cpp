#include <sys/random.h>

#include <cerrno>

#include "platform/system/secure_random.hpp"
#include "platform/system/system_error.hpp"

namespace nolva::system {

Expected<void> fill_secure_random(std::span<std::uint8_t> bytes) {
  // Without flags getrandom waits until the kernel's generator is seeded, and then never fails for lack of
  // entropy; reads above 256 bytes may come back short, so keep reading.
  while (!bytes.empty()) {
    const auto got = ::getrandom(bytes.data(), bytes.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("getrandom failed: " + describe_system_error(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

}  // namespace nolva::system
