#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/expected.hpp"
#include "platform/chromium/event_loop.hpp"

namespace nolva::chromium {

// Creates the web view's data folder if missing and proves it is a folder this program can write, by opening
// its run lock there. The open lock file's descriptor, or an error naming the folder.
[[nodiscard]] Expected<int> open_data_folder_lock(const std::string& folder);

// This run's hold on a data folder: one program per folder. The first run holds an advisory lock on a file in
// the folder (beside Chromium's own singleton files, never one of them) for as long as it lives, and listens on
// a socket there; a later run finds the lock taken, asks the first over the socket to bring its window to the
// front, and starts nothing. Only a peer of the same user is heard.
class DataFolderClaim {
 public:
  // Loop thread. Null when another run holds the folder (and has been asked to come to the front).
  static Expected<std::unique_ptr<DataFolderClaim>> claim(PollEventLoop& loop, const std::string& folder,
                                                          std::function<void()> on_raise);
  ~DataFolderClaim();
  DataFolderClaim(const DataFolderClaim&) = delete;
  DataFolderClaim& operator=(const DataFolderClaim&) = delete;

 private:
  DataFolderClaim(PollEventLoop& loop, int lock_fd, int listen_fd, std::string socket_path,
                  std::function<void()> on_raise);
  void on_connection();
  void on_message(int fd);

  PollEventLoop& loop_;
  int lock_fd_;
  int listen_fd_;
  std::string socket_path_;
  std::function<void()> on_raise_;
};

}  // namespace nolva::chromium
