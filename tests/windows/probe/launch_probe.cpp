// Starts a program, waits for it and prints its full exit status as JSON. Under Wine the Linux exit status of a
// Windows process keeps only the low byte, which cannot tell a fail-fast ending (0xC0000409) from exit(9).
//
//   launch_probe run <program> [arguments...]     {"exit_code":N,"hex":"0x..."}
//   launch_probe time-to-window <runs> <class>=<program>...
//       starts each program <runs> times, alternating, measures from process creation until a visible top-level
//       window of its class exists, ends the program, and prints {"milliseconds":[[first program's...],...]}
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

// One measurement: from process creation until a visible top-level window of the class exists; then the
// program is ended. Returns milliseconds, or a negative number when no window appeared.
double measure_once(const std::wstring& window_class, wchar_t* program) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER before{};
  QueryPerformanceCounter(&before);
  PROCESS_INFORMATION process{};
  wchar_t* argv[] = {program};
  if (!start(1, argv, 0, process)) return -1;
  WindowSearch search{process.dwProcessId, window_class.c_str(), false};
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
  if (!search.found) return -1;
  return 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Programs given as <class>=<program>; the rounds alternate between them, so a machine that gets busier or
// quieter meanwhile affects all of them alike.
int time_to_window(int argc, wchar_t** argv) {
  const int runs = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  std::vector<std::wstring> classes;
  std::vector<std::wstring> programs;
  for (int i = 3; i < argc; ++i) {
    const std::wstring pair = argv[i];
    const auto equals = pair.find(L'=');
    if (equals == std::wstring::npos) return 2;
    classes.push_back(pair.substr(0, equals));
    programs.push_back(pair.substr(equals + 1));
  }
  std::vector<std::string> times(programs.size());
  for (int round = 0; round < runs; ++round) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const double ms = measure_once(classes[p], programs[p].data());
      if (ms < 0) return 1;
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%s%.2f", times[p].empty() ? "" : ",", ms);
      times[p] += buffer;
    }
  }
  std::printf("{\"milliseconds\":[");
  for (std::size_t p = 0; p < programs.size(); ++p) std::printf("%s[%s]", p ? "," : "", times[p].c_str());
  std::printf("]}\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wcscmp(argv[1], L"run") == 0) return run(argc, argv);
  if (argc >= 4 && std::wcscmp(argv[1], L"time-to-window") == 0) return time_to_window(argc, argv);
  std::fprintf(stderr, "usage: launch_probe run <program> [args...] | time-to-window <runs> <class>=<program>...\n");
  return 2;
}
