#include <pthread.h>

#include <cstring>

#include "platform/system/thread_description.hpp"

namespace nolva::system {

Expected<void> set_system_thread_description(const std::string& description) {
  // The kernel keeps 15 bytes and a terminator; cut before a UTF-8 continuation byte, never inside a character.
  std::size_t length = std::min<std::size_t>(description.size(), 15);
  while (length > 0 && length < description.size() &&
         (static_cast<unsigned char>(description[length]) & 0xC0) == 0x80) {
    --length;
  }
  const std::string name = description.substr(0, length);
  if (const int error = pthread_setname_np(pthread_self(), name.c_str()); error != 0) {
    return fail(std::string("pthread_setname_np failed: ") + std::strerror(error));
  }
  return {};
}

}  // namespace nolva::system
