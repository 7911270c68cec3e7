// Times start-ups against the runtime double: from process creation until the double has recorded the web
// view's first navigation (a "WebView.Navigate" line in its log, NOLVA_RUNTIME_DOUBLE_LOG, which every child
// inherits); then the program is ended. Programs alternate round by round, so that a machine that gets busier
// or quieter meanwhile affects all of them alike.
//
//   startup_to_navigation <runs> <log file> <program> [<program>...]
//       prints {"milliseconds":[[first program's...],...]}; a program is its command line, as one argument

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Whether the log names the navigation yet; the log is small (a start-up's calls), so it is read whole.
bool navigation_logged(const wchar_t* log_path) {
  HANDLE file = CreateFileW(log_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string text;
  char buffer[16384];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(file);
  return text.find("\"call\":\"WebView.Navigate\"") != std::string::npos;
}

// Milliseconds from process creation to the logged navigation; negative when the program ended without one.
double measure_once(std::wstring command_line, const wchar_t* log_path) {
  DeleteFileW(log_path);
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER before{};
  QueryPerformanceCounter(&before);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  bool logged = false;
  while (!(logged = navigation_logged(log_path))) {
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  LARGE_INTEGER after{};
  QueryPerformanceCounter(&after);
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!logged) return -1;
  return 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: startup_to_navigation <runs> <log file> <program> [<program>...]\n");
    return 2;
  }
  const int runs = static_cast<int>(std::wcstol(argv[1], nullptr, 10));
  const wchar_t* log_path = argv[2];
  std::vector<std::string> times(static_cast<std::size_t>(argc - 3));
  for (int round = 0; round < runs; ++round) {
    for (int p = 3; p < argc; ++p) {
      const double ms = measure_once(argv[p], log_path);
      if (ms < 0) {
        std::fprintf(stderr, "startup_to_navigation: %ls never navigated\n", argv[p]);
        return 1;
      }
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%s%.2f", times[p - 3].empty() ? "" : ",", ms);
      times[p - 3] += buffer;
    }
  }
  std::printf("{\"milliseconds\":[");
  for (std::size_t p = 0; p < times.size(); ++p) std::printf("%s[%s]", p ? "," : "", times[p].c_str());
  std::printf("]}\n");
  return 0;
}
