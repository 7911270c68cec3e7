// Starts a program, waits for it and prints its full exit status as JSON. Under Wine the Linux exit status of a
// Windows process keeps only the low byte, which cannot tell a fail-fast ending (0xC0000409) from exit(9).
//
//   launch_probe run <program> [arguments...]     {"exit_code":N,"hex":"0x..."}
//   launch_probe time-to-window <runs> <class> <program> [arguments...]
//       starts the program <runs> times, measures from process creation until a visible top-level window of
//       that class exists, ends the program, and prints {"milliseconds":[...]}
//
// The child inherits the standard handles, so its standard error reaches whoever started the probe.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
      out += c;
      backslashes = 0;
    } else {
      out.append(backslashes, L'\\');
      out += c;
      backslashes = 0;
    }
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

bool start(int argc, wchar_t** argv, int first, PROCESS_INFORMATION& process) {
  std::wstring command_line;
  for (int i = first; i < argc; ++i) {
    if (!command_line.empty()) command_line += L' ';
    command_line += quoted(argv[i]);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  return CreateProcessW(argv[first], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process);
}

struct WindowSearch {
  DWORD process_id;
  const wchar_t* class_name;
  bool found;
};

BOOL CALLBACK match_window(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  if (owner == search.process_id && IsWindowVisible(window) && std::wcscmp(name, search.class_name) == 0) {
    search.found = true;
    return FALSE;
  }
  return TRUE;
}

int run(int argc, wchar_t** argv) {
  PROCESS_INFORMATION process{};
  if (!start(argc, argv, 2, process)) {
    std::fprintf(stderr, "launch_probe: cannot start the program (error %lu)\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("{\"exit_code\":%lu,\"hex\":\"0x%08lX\"}\n", code, code);
  return 0;
}

int time_to_window(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  const int runs = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  std::string times;
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  for (int i = 0; i < runs; ++i) {
    LARGE_INTEGER before{};
    QueryPerformanceCounter(&before);
    PROCESS_INFORMATION process{};
    if (!start(argc, argv, 4, process)) return 2;
    WindowSearch search{process.dwProcessId, argv[3], false};
    while (!search.found) {
      EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
      if (!search.found && WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
    }
    LARGE_INTEGER after{};
    QueryPerformanceCounter(&after);
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!search.found) return 1;
    char buffer[32];
    std::snprintf(
        buffer, sizeof buffer, "%s%.2f", times.empty() ? "" : ",",
        1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) / static_cast<double>(frequency.QuadPart));
    times += buffer;
  }
  std::printf("{\"milliseconds\":[%s]}\n", times.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wcscmp(argv[1], L"run") == 0) return run(argc, argv);
  if (argc >= 5 && std::wcscmp(argv[1], L"time-to-window") == 0) return time_to_window(argc, argv);
  std::fprintf(stderr, "usage: launch_probe run <program> [args...] | time-to-window <runs> <class> <program>\n");
  return 2;
}
