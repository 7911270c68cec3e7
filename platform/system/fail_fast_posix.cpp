/*
 * Ends the process through abort and writes to standard error with plain write calls.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system/fatal.hpp"

namespace nolva::system {

[[noreturn]] void fail_fast() noexcept { std::abort(); }

void write_standard_error(std::string_view text) noexcept {
  while (!text.empty()) {
    const auto written = ::write(STDERR_FILENO, text.data(), text.size());
    // A write interrupted by a signal is repeated; other errors end the output silently.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace nolva::system
