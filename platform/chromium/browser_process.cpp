/*
 * Finds the browser's executable, starts it as the leader of its own process group, and sees to
 * its end. Two pipes link the processes: the child reads commands on descriptor 3 and writes
 * replies on 4, and the parent keeps the opposite ends. The object owns those ends and the child,
 * and pid_, reaped_ and wait_status_ together record whether the leader has been collected and how
 * it ended. Waiting and killing both update that record, so the leader is not waited for again
 * once reaped.
 */
#include "platform/chromium/browser_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace nolva::chromium {

namespace {

bool is_executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// A descriptor number above the ones the child maps (0..4), so dup2 onto 3 and 4 never meets itself.
int move_high(int fd) {
  // Picks the lowest free number from 10 up. If a pipe end already sat on 3, mapping another onto
  // 3 would close it, and dup2 of a descriptor onto itself would leave close-on-exec set, so the
  // browser would lose it at exec.
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::optional<std::string> locate_browser(const std::string& preferred) {
  if (preferred.find('/') != std::string::npos) {
    if (is_executable(preferred)) return preferred;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    // Without a colon, substr takes all that remains, so the last entry needs no special case.
    // "/usr/bin:bin:/opt" tries /usr/bin, skips bin, then tries /opt.
    const auto dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;  // relative PATH entries would depend on the working folder
    std::string candidate = std::string(dir) + "/" + preferred;
    if (is_executable(candidate)) return candidate;
  }
  // Debian's place for it, should PATH not include it.
  if (preferred == "chromium" && is_executable("/usr/bin/chromium")) return std::string("/usr/bin/chromium");
  return std::nullopt;
}

Expected<BrowserProcess> BrowserProcess::start(const Launch& launch) {
  int commands[2];   // we write [1], Chromium reads fd 3
  int responses[2];  // Chromium writes fd 4, we read [0]
  if (::pipe2(commands, O_CLOEXEC) != 0) return fail(system_error("pipe"));
  if (::pipe2(responses, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return fail(system_error("pipe"));
  }
  for (int* fd : {&commands[0], &commands[1], &responses[0], &responses[1]}) *fd = move_high(*fd);
  const int dev_null = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  // Everything the child needs is prepared before fork: between fork and exec only async-signal-safe calls.
  std::vector<std::string> argv_text;
  argv_text.push_back(launch.executable);
  argv_text.insert(argv_text.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, which must not grow from here on: a reallocation would move
  // the strings and leave argv dangling.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const bool keep_output = launch.keep_output;
  const pid_t parent = ::getpid();

  const pid_t child = ::fork();
  if (child < 0) {
    const auto error = system_error("fork");
    for (int fd : {commands[0], commands[1], responses[0], responses[1], dev_null}) ::close(fd);
    return fail(error);
  }
  if (child == 0) {
    ::setpgid(0, 0);
    // The browser follows its parent when the parent dies without tearing it down (a crash, a killed test).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect would send no signal, so a changed parent id
    // ends the child here.
    if (::getppid() != parent) ::_exit(127);
    // A blocked-signal mask and ignored signals survive exec, so both are reset rather than handed
    // on to the browser.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // Must come before 3 and 4 are mapped: moving the pipes up freed low numbers, so dev_null may
    // itself be 3 or 4 and be overwritten below.
    if (dev_null >= 0) {
      ::dup2(dev_null, 0);
      if (!keep_output) {
        ::dup2(dev_null, 1);
        ::dup2(dev_null, 2);
      }
    }
    // The dup2 copies lack close-on-exec and stay open across exec, while the high-numbered
    // originals close.
    if (::dup2(commands[0], 3) < 0 || ::dup2(responses[1], 4) < 0) ::_exit(127);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  ::setpgid(child, child);  // also from here, so the group exists before any kill
  ::close(commands[0]);
  ::close(responses[1]);
  if (dev_null >= 0) ::close(dev_null);
  ::fcntl(commands[1], F_SETFL, O_NONBLOCK);
  ::fcntl(responses[0], F_SETFL, O_NONBLOCK);

  // A failed exec is not reported by this function: it shows later, as a closed pipe and exit
  // status 127.
  BrowserProcess process;
  process.pid_ = child;
  process.reaped_ = false;
  process.to_browser_ = commands[1];
  process.from_browser_ = responses[0];
  return process;
}

// The member defaults describe an object that owns nothing, so the release() inside the assignment
// has nothing to close or kill.
BrowserProcess::BrowserProcess(BrowserProcess&& other) noexcept { *this = std::move(other); }

BrowserProcess& BrowserProcess::operator=(BrowserProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    reaped_ = std::exchange(other.reaped_, true);
    wait_status_ = std::exchange(other.wait_status_, std::nullopt);
    to_browser_ = std::exchange(other.to_browser_, -1);
    from_browser_ = std::exchange(other.from_browser_, -1);
  }
  return *this;
}

BrowserProcess::~BrowserProcess() { release(); }

void BrowserProcess::release() {
  close_pipes();
  // Runs even when the leader is already reaped, since helpers may remain in its group.
  if (pid_ > 0) kill_group();
  pid_ = -1;
}

void BrowserProcess::close_pipes() {
  // Storing -1 as the descriptor is closed makes repeated calls harmless, which matters because
  // owners close the pipes before the destructor does.
  if (to_browser_ >= 0) ::close(std::exchange(to_browser_, -1));
  if (from_browser_ >= 0) ::close(std::exchange(from_browser_, -1));
}

bool BrowserProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  if (reaped_) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    // ECHILD means there is no such child left to collect: the process counts as ended, but
    // wait_status_ stays empty and describe_end() says "status unknown". A result of 0 means it
    // still runs, and a zero timeout gives just one check.
    if (result == pid_ || (result < 0 && errno == ECHILD)) {
      if (result == pid_) wait_status_ = status;
      reaped_ = true;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string BrowserProcess::describe_end() const {
  if (!reaped_) return "still running";
  if (!wait_status_) return "status unknown";
  if (WIFEXITED(*wait_status_)) return "exit status " + std::to_string(WEXITSTATUS(*wait_status_));
  if (WIFSIGNALED(*wait_status_)) {
    const int signal = WTERMSIG(*wait_status_);
    // Null for a number without a description, in which case the text holds the number alone.
    const char* name = ::sigdescr_np(signal);
    return "signal " + std::to_string(signal) + (name ? std::string(", ") + name : std::string());
  }
  return "status unknown";
}

bool BrowserProcess::ended_cleanly() const noexcept {
  return reaped_ && wait_status_ && WIFEXITED(*wait_status_) && WEXITSTATUS(*wait_status_) == 0;
}

void BrowserProcess::kill_group() {
  if (pid_ <= 0) return;
  // Helpers (zygote, renderers, GPU) share the leader's group and may outlive the leader briefly.
  ::kill(-pid_, SIGKILL);
  // pid_ is kept, so a later call signals the group again for remaining helpers but skips the
  // wait.
  if (!reaped_) {
    int status = 0;
    pid_t result = 0;
    // Blocks until the leader is gone; a wait interrupted by a signal handler is simply repeated.
    while ((result = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (result == pid_) wait_status_ = status;
    reaped_ = true;
  }
}

}  // namespace nolva::chromium
