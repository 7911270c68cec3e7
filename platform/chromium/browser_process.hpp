#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::chromium {

// The browser executable: a path as given (when executable), or a bare name looked up on PATH ("chromium" also
// in /usr/bin).
[[nodiscard]] std::optional<std::string> locate_browser(const std::string& preferred);

// One Chromium process in its own process group, connected over the DevTools pipe (its fds 3 and 4).
// Destroying it kills the whole group, so no renderer or helper outlives the shell or a failed test.
class BrowserProcess {
 public:
  struct Launch {
    std::string executable;
    std::vector<std::string> arguments;
    bool keep_output = false;  // otherwise Chromium's own output goes to /dev/null
  };

  static Expected<BrowserProcess> start(const Launch& launch);

  BrowserProcess(BrowserProcess&& other) noexcept;
  BrowserProcess& operator=(BrowserProcess&& other) noexcept;
  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;
  ~BrowserProcess();

  // Non-blocking, close-on-exec ends: commands go into to_browser, replies and events come from from_browser.
  [[nodiscard]] int to_browser() const noexcept { return to_browser_; }
  [[nodiscard]] int from_browser() const noexcept { return from_browser_; }
  [[nodiscard]] pid_t pid() const noexcept { return pid_; }
  void close_pipes();

  // Reaps the process if it ends within the timeout; true when it has ended.
  bool wait_for_exit(std::chrono::milliseconds timeout);
  // How the process ended ("exit status 1", "signal 9, Killed"), once reaped; "still running" before.
  [[nodiscard]] std::string describe_end() const;
  // Reaped after exiting with status 0: an orderly quit (its window closed, a termination request).
  [[nodiscard]] bool ended_cleanly() const noexcept;
  // SIGKILL to the whole process group, then reaps the leader.
  void kill_group();

 private:
  BrowserProcess() = default;
  void release();

  pid_t pid_ = -1;
  bool reaped_ = true;
  std::optional<int> wait_status_;  // from waitpid, when this object reaped it
  int to_browser_ = -1;
  int from_browser_ = -1;
};

}  // namespace nolva::chromium
