/*
 * Offers the same run_child() on Windows and POSIX, each returning a ChildOutcome. Both create a
 * pipe per output stream, start the child with the write ends, close their own copies of those,
 * read both pipes to the end and only then collect the exit state. The call blocks until the child
 * has ended and both streams are closed.
 */
#pragma once

// Runs a program as a child process with its standard output and error captured, and reports how it ended.

#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program; run_child() passes it on so that the child gets
// the same environment.
extern char** environ;
#endif

namespace nolva::test {

// When started is false the other fields keep their defaults. On POSIX a child killed by a signal
// has exited false and signal set; on Windows exited is true for any ending, so a crash shows in
// windows_status.
struct ChildOutcome {
  bool started = false;
  bool exited = false;               // ended through exit with exit_code
  int exit_code = 0;                 // POSIX: exit status; Windows: the process's exit code as a signed value
  unsigned long windows_status = 0;  // Windows: the exit code as the system records it (0xC0000409, ...)
  int signal = 0;                    // POSIX: the signal that ended the process
  std::string out;
  std::string err;
};

// The folder of the running test program, with a trailing separator.
inline std::string own_folder() {
#ifdef _WIN32
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring wide(path, length);
  // Without a separator find_last_of gives npos, and adding 1 wraps to 0, which leaves an empty
  // folder.
  wide.resize(wide.find_last_of(L"\\/") + 1);
  return std::string(wide.begin(), wide.end());  // build folders are ASCII
#else
  char path[4096];
  const auto length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink adds no terminating NUL, so the length must be passed on; a failure gives an empty
  // text.
  std::string text(path, length > 0 ? static_cast<std::size_t>(length) : 0);
  return text.substr(0, text.find_last_of('/') + 1);
#endif
}

#ifdef _WIN32
// Reading ends when ReadFile fails, as it does once the last write handle is closed and the pipe
// is empty.
inline std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

inline ChildOutcome run_child(const std::string& program, const std::vector<std::string>& arguments) {
  ChildOutcome outcome;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inheritable, 0) || !CreatePipe(&err_read, &err_write, &inheritable, 0)) {
    return outcome;
  }
  // Both ends were created inheritable, but the child needs only the write ends.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  std::string command = "\"" + program + "\"";
  // The quotes keep an argument that contains spaces in one piece.
  for (const auto& argument : arguments) command += " \"" + argument + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  outcome.started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) != 0;
  // While this process holds a write end the pipe never reports its end, and read_all() would wait
  // forever.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (outcome.started) {
    // Both pipes are drained at once: a child blocked on one full pipe would never close the
    // other, and reading them in turn could hang.
    std::thread reader([&] { outcome.out = read_all(out_read); });
    outcome.err = read_all(err_read);
    reader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    outcome.exited = true;
    outcome.windows_status = code;
    // The status 0xC0000409 becomes -1073740791 here.
    outcome.exit_code = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(out_read);
  CloseHandle(err_read);
  return outcome;
}
#else
inline std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  while (true) {
    const auto got = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before any data arrives, which is not the end of the stream.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

inline ChildOutcome run_child(const std::string& program, const std::vector<std::string>& arguments) {
  ChildOutcome outcome;
  int out_pipe[2], err_pipe[2];
  // The flag closes the original descriptors in the child on exec; the copies made by dup2 do not
  // carry it and stay open as its output streams.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  // The pointers borrow from program and arguments, which outlive the spawn call; the list must
  // end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  outcome.started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (outcome.started) {
    std::thread reader([&] { outcome.out = read_all(out_pipe[0]); });
    outcome.err = read_all(err_pipe[0]);
    reader.join();
    int status = 0;
    // Retried when a signal interrupts the wait, as status would otherwise be read without having
    // been filled in.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exited = WIFEXITED(status);
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return outcome;
}
#endif

}  // namespace nolva::test
