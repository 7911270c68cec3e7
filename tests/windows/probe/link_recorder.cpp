// A stand-in default browser for the Wine tests: registered as the handler for https addresses, it writes
// the arguments it is started with to a file instead of opening anything.
//
//   link_recorder register <file>   makes itself the prefix's https handler, recording into <file>
//   link_recorder unregister        puts the prefix's own handler back
//   link_recorder record <file> <arguments...>
//                                   what the handler runs: adds a line to <file> holding its arguments in UTF-8,
//                                   separated by tabs
//
// Exit status 0 when done, 1 when it failed, 2 for bad arguments.

#include <windows.h>

#include <cwchar>
#include <string>

#include "utf8_text.hpp"

namespace {

// The handler ShellExecute reads (Wine 8 takes no per-user classes into account), and where the prefix's own
// command waits meanwhile, so that an interrupted run still gets it back next time.
constexpr wchar_t kCommandKey[] = L"https\\shell\\open\\command";
constexpr wchar_t kSavedValue[] = L"NolvaTestSavedCommand";

bool read_text(HKEY key, const wchar_t* name, std::wstring& text) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  buffer.resize(std::wcslen(buffer.c_str()));
  text = buffer;
  return true;
}

bool write_text(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

int register_handler(const wchar_t* file) {
  wchar_t self[MAX_PATH] = {};
  if (!GetModuleFileNameW(nullptr, self, MAX_PATH)) return 1;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kCommandKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return 1;
  }
  std::wstring saved;
  std::wstring previous;
  bool done = true;
  // Saved already: an earlier run ended before it could put the prefix's command back.
  if (!read_text(key, kSavedValue, saved)) {
    done = read_text(key, nullptr, previous) && write_text(key, kSavedValue, previous);
  }
  done = done && write_text(key, nullptr, L"\"" + std::wstring(self) + L"\" record \"" + file + L"\" \"%1\"");
  RegCloseKey(key);
  return done ? 0 : 1;
}

int unregister_handler() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kCommandKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return 1;
  }
  std::wstring saved;
  const bool done = read_text(key, kSavedValue, saved) && write_text(key, nullptr, saved) &&
                    RegDeleteValueW(key, kSavedValue) == ERROR_SUCCESS;
  RegCloseKey(key);
  return done ? 0 : 1;
}

int record(int argc, wchar_t** argv) {
  // One line per start, its arguments separated by tabs, added in one write.
  std::string line;
  for (int i = 3; i < argc; ++i) line += (i > 3 ? "\t" : "") + utf8(argv[i]);
  line += "\n";
  HANDLE file = CreateFileW(argv[2], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const bool wrote =
      WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) && written == line.size();
  CloseHandle(file);
  return wrote ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"register") == 0) return register_handler(argv[2]);
  if (argc == 2 && std::wcscmp(argv[1], L"unregister") == 0) return unregister_handler();
  if (argc >= 3 && std::wcscmp(argv[1], L"record") == 0) return record(argc, argv);
  return 2;
}
