/*
 * Tests whether a local display server still listens by connecting to its Unix socket and closing
 * at once; no data is sent. WAYLAND_DISPLAY, when set, decides alone, and DISPLAY is read only
 * without it. Settings that name no local socket to try give false, so a display is not reported
 * gone on a guess.
 */
#include "platform/chromium/display_presence.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nolva::chromium {

namespace {

// path[0] == '\0' is an abstract address.
bool accepts(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell
  // A file-system path counts its closing NUL and an abstract name must not, as each byte given is
  // part of that name: "/tmp/.X11-unix/X0" adds 17 + 1, its abstract form 18 + 0.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (path[0] ? 1 : 0));
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

bool display_gone() {
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    std::string path = wayland;
    if (path.front() != '/') {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      if (!runtime || !*runtime) return false;
      path = std::string(runtime) + "/" + path;
    }
    return !accepts(path);
  }
  const char* x11 = std::getenv("DISPLAY");
  if (!x11 || *x11 != ':') return false;  // none, or a remote one
  std::string number(x11 + 1);
  // ":0.1" leaves "0"; the screen after the dot has no socket of its own.
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::string socket = "/tmp/.X11-unix/X" + number;
  return !accepts(socket) && !accepts(std::string(1, '\0') + socket);
}

}  // namespace nolva::chromium
