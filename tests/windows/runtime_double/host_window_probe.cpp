// Acts on the window hosting the web view as a user or another application would. Usage:
//   host_window_probe files|text <title>   drags a file list or text onto it with OLE drag and drop from this
//                                          process: in at the client area's centre, moved once, dropped; prints
//                                          the client points ("point x y", "moved x y") and the reported effect
//   host_window_probe children <title>     prints the number of its child windows
//   host_window_probe resize <title> w h   gives it that outer size; prints its new client size ("client w h")
//   host_window_probe move <title> x y     moves it
//   host_window_probe close <title>        asks it to close
//   host_window_probe frame <title>        prints its style, extended style and window rectangle

#include <ole2.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

class DataObject final : public IDataObject {
 public:
  DataObject(CLIPFORMAT format, std::wstring text) : format_(format), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on main's stack

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    HGLOBAL memory = nullptr;
    if (format_ == CF_HDROP) {
      // DROPFILES, then the paths, each ending in a null, and one more null.
      const std::size_t bytes = sizeof(DROPFILES) + (text_.size() + 2) * sizeof(wchar_t);
      memory = GlobalAlloc(GHND, bytes);
      auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
      drop->pFiles = sizeof(DROPFILES);
      drop->fWide = TRUE;
      std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), text_.c_str(),
                  (text_.size() + 1) * sizeof(wchar_t));
      GlobalUnlock(memory);
    } else {
      memory = GlobalAlloc(GHND, (text_.size() + 1) * sizeof(wchar_t));
      std::memcpy(GlobalLock(memory), text_.c_str(), (text_.size() + 1) * sizeof(wchar_t));
      GlobalUnlock(memory);
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return format && format->cfFormat == format_ && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC format{format_, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &format, formats);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  CLIPFORMAT format_;
  std::wstring text_;
  ULONG references_ = 1;
};

class DropSource final : public IDropSource {
 public:
  DropSource(POINT start, POINT moved) : start_(start), moved_(moved) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  // Enter at the start point, move once, then drop.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
    if (escape) return DRAGDROP_S_CANCEL;
    ++calls_;
    if (calls_ == 6) SetCursorPos(moved_.x, moved_.y);
    if (calls_ >= 12) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  POINT start_;
  POINT moved_;
  int calls_ = 0;
  ULONG references_ = 1;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: host_window_probe files|text|children|resize|move|close|minimise|restore|frame|state <window "
                 "title> ...\n");
    return 2;
  }
  OleInitialize(nullptr);
  HWND window = nullptr;
  for (int attempt = 0; attempt < 100 && !window; ++attempt) {
    window = FindWindowW(nullptr, argv[2]);
    if (!window) Sleep(100);
  }
  if (!window) {
    std::fprintf(stderr, "window not found\n");
    return 2;
  }
  if (std::wcscmp(argv[1], L"children") == 0) {
    int children = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) ++children;
    std::printf("children %d\n", children);
    return 0;
  }
  if (std::wcscmp(argv[1], L"close") == 0) return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
  if (std::wcscmp(argv[1], L"state") == 0) {
    // Whether it is minimised, whether it is the foreground window, and how many top-level windows carry the title.
    struct Count {
      const wchar_t* title;
      int windows;
    } count{argv[2], 0};
    EnumWindows(
        [](HWND candidate, LPARAM found) -> BOOL {
          auto* count = reinterpret_cast<Count*>(found);
          wchar_t text[256];
          if (GetWindowTextW(candidate, text, 256) > 0 && std::wcscmp(text, count->title) == 0) ++count->windows;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    std::printf("iconic %d foreground %d windows %d\n", IsIconic(window) ? 1 : 0,
                GetForegroundWindow() == window ? 1 : 0, count.windows);
    return 0;
  }
  if (std::wcscmp(argv[1], L"minimise") == 0 || std::wcscmp(argv[1], L"restore") == 0) {
    ShowWindow(window, std::wcscmp(argv[1], L"minimise") == 0 ? SW_MINIMIZE : SW_RESTORE);
    RECT client{};
    GetClientRect(window, &client);
    std::printf("iconic %d client %ld %ld\n", IsIconic(window) ? 1 : 0, client.right, client.bottom);
    return 0;
  }
  if (std::wcscmp(argv[1], L"frame") == 0) {
    RECT rect{};
    GetWindowRect(window, &rect);
    std::printf(
        "style %lld ex_style %lld rect %ld %ld %ld %ld\n", static_cast<long long>(GetWindowLongPtrW(window, GWL_STYLE)),
        static_cast<long long>(GetWindowLongPtrW(window, GWL_EXSTYLE)), rect.left, rect.top, rect.right, rect.bottom);
    return 0;
  }
  if ((std::wcscmp(argv[1], L"resize") == 0 || std::wcscmp(argv[1], L"move") == 0) && argc >= 5) {
    const int a = _wtoi(argv[3]);
    const int b = _wtoi(argv[4]);
    const bool resize = std::wcscmp(argv[1], L"resize") == 0;
    SetWindowPos(window, nullptr, a, b, a, b, SWP_NOZORDER | SWP_NOACTIVATE | (resize ? SWP_NOMOVE : SWP_NOSIZE));
    RECT client{};
    GetClientRect(window, &client);
    std::printf("client %ld %ld\n", client.right, client.bottom);
    return 0;
  }
  SetForegroundWindow(window);
  RECT client{};
  GetClientRect(window, &client);
  POINT start{client.right / 2, client.bottom / 2};
  POINT moved{start.x + 17, start.y + 9};
  std::printf("point %ld %ld\nmoved %ld %ld\n", start.x, start.y, moved.x, moved.y);
  ClientToScreen(window, &start);
  ClientToScreen(window, &moved);
  SetCursorPos(start.x, start.y);

  const bool files = std::wcscmp(argv[1], L"files") == 0;
  DataObject data(files ? CF_HDROP : CF_UNICODETEXT,
                  files ? std::wstring(L"C:\\windows\\win.ini") + L'\0' + L"C:\\windows\\system.ini" : L"some text");
  DropSource source(start, moved);
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT hr = DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  std::printf("result 0x%08lx\neffect %lu\n", static_cast<unsigned long>(hr), effect);
  std::fflush(stdout);
  OleUninitialize();
  return 0;
}
