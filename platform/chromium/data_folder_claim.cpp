#include "platform/chromium/data_folder_claim.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace nolva::chromium {

namespace {

constexpr char kLockName[] = "nolva-run.lock";
constexpr char kSocketName[] = "nolva-run.socket";
constexpr char kRaise[] = "raise\n";
constexpr auto kAnswerWait = std::chrono::milliseconds(5000);

std::string named(const std::string& folder) { return "the data folder " + folder; }

// A socket address for a file in `folder`. A folder too deep for an address is reached through a descriptor of
// it, which `holder` keeps open while the address is in use.
bool socket_address(const std::string& folder, sockaddr_un& address, int& holder) {
  address = {};
  address.sun_family = AF_UNIX;
  std::string path = folder + "/" + kSocketName;
  if (path.size() >= sizeof(address.sun_path)) {
    holder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (holder < 0) return false;
    path = "/proc/self/fd/" + std::to_string(holder) + "/" + kSocketName;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The later run's side: one request to come to the front, and a short wait for its answer so that the first run
// has seen it before this one ends. A first run that is still starting may not listen yet.
void ask_to_raise(const std::string& folder) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  while (std::chrono::steady_clock::now() < deadline) {
    sockaddr_un address;
    int holder = -1;
    if (!socket_address(folder, address, holder)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (holder >= 0) ::close(holder);
    if (connected) {
      if (::send(fd, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRaise - 1)) {
        pollfd answer{fd, POLLIN, 0};
        if (::poll(&answer, 1, static_cast<int>(kAnswerWait.count())) > 0) {
          char ignored[8];
          (void)::recv(fd, ignored, sizeof ignored, 0);
        }
      }
      ::close(fd);
      return;
    }
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

Expected<int> open_data_folder_lock(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(named(folder) + " cannot be created: " + error.message());
    if (::stat(folder.c_str(), &info) != 0) return fail(named(folder) + " cannot be created");
  }
  if (!S_ISDIR(info.st_mode)) return fail(named(folder) + " is not a folder");
  const auto lock_path = folder + "/" + kLockName;
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(named(folder) + " cannot be written: " + std::strerror(errno));
  return fd;
}

Expected<std::unique_ptr<DataFolderClaim>> DataFolderClaim::claim(PollEventLoop& loop, const std::string& folder,
                                                                  std::function<void()> on_raise) {
  auto lock_fd = open_data_folder_lock(folder);
  if (!lock_fd) return Unexpected(lock_fd.error());
  if (::flock(*lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    ::close(*lock_fd);
    if (reason != EWOULDBLOCK) return fail(named(folder) + " cannot be locked: " + std::strerror(reason));
    ask_to_raise(folder);
    return std::unique_ptr<DataFolderClaim>();
  }
  // The lock is this run's, so a socket file left there is a dead run's.
  sockaddr_un address;
  int holder = -1;
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  bool listening = listen_fd >= 0 && socket_address(folder, address, holder);
  if (listening) {
    ::unlink(address.sun_path);
    listening = ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(listen_fd, 4) == 0;
  }
  if (holder >= 0) ::close(holder);
  // Without the socket this run still holds the folder; a later run then only finds nobody to raise.
  std::unique_ptr<DataFolderClaim> claim(
      new DataFolderClaim(loop, *lock_fd, listening ? listen_fd : -1, folder + "/" + kSocketName, std::move(on_raise)));
  if (!listening && listen_fd >= 0) ::close(listen_fd);
  return claim;
}

DataFolderClaim::DataFolderClaim(PollEventLoop& loop, int lock_fd, int listen_fd, std::string socket_path,
                                 std::function<void()> on_raise)
    : loop_(loop),
      lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      socket_path_(std::move(socket_path)),
      on_raise_(std::move(on_raise)) {
  if (listen_fd_ >= 0) loop_.watch(listen_fd_, POLLIN, [this](short) { on_connection(); });
}

DataFolderClaim::~DataFolderClaim() {
  if (listen_fd_ >= 0) {
    loop_.unwatch(listen_fd_);
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  ::close(lock_fd_);  // releases the lock
}

void DataFolderClaim::on_connection() {
  while (true) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
      ::close(fd);
      continue;
    }
    loop_.watch(fd, POLLIN, [this, fd](short) { on_message(fd); });
  }
}

void DataFolderClaim::on_message(int fd) {
  char message[sizeof kRaise] = {};
  const auto received = ::recv(fd, message, sizeof message - 1, 0);
  if (received < 0 && (errno == EAGAIN || errno == EINTR)) return;
  loop_.unwatch(fd);
  if (received == static_cast<ssize_t>(sizeof kRaise - 1) && std::memcmp(message, kRaise, received) == 0) {
    if (on_raise_) on_raise_();
    (void)::send(fd, "ok\n", 3, MSG_NOSIGNAL);
  }
  ::close(fd);
}

}  // namespace nolva::chromium
