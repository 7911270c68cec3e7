#include <cstring>

#include "platform/system/system_error.hpp"

namespace nolva::system {

std::string describe_system_error(long code) {
  char buffer[256] = {};
  // The GNU variant may return a static text instead of filling the buffer.
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace nolva::system
