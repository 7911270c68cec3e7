/*
 * Feeds a DropTarget the calls that OLE makes during a drag and checks the named JSON events it
 * reports and the drop effect it answers with. FakeData plays the dragged object, offering either
 * file paths or text. The fixture gives the target a window at a known screen position and
 * collects each event in events_, in the order of arrival. The tests go through enter, over, leave
 * and drop, because the target remembers between calls whether the drag was accepted.
 */
#include "platform/webview2/drop_target.hpp"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace nolva::webview2 {
namespace {

// Dragged data offering one clipboard format.
class FakeData final : public ComObject<IDataObject> {
 public:
  FakeData(CLIPFORMAT format, std::wstring content) : format_(format), content_(std::move(content)) {}
  // Hands out a fresh global memory block for each call. GHND zeroes it and the size leaves room
  // for two extra characters, so the copy below supplies the first terminator and the zeroed
  // memory the second one, which ends a CF_HDROP path list.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    const bool files = format_ == CF_HDROP;
    const std::size_t header = files ? sizeof(DROPFILES) : 0;
    HGLOBAL memory = GlobalAlloc(GHND, header + (content_.size() + 2) * sizeof(wchar_t));
    auto* bytes = static_cast<char*>(GlobalLock(memory));
    if (files) {
      auto* drop = reinterpret_cast<DROPFILES*>(bytes);
      // The path list starts right behind the header, and fWide marks it as UTF-16.
      drop->pFiles = sizeof(DROPFILES);
      drop->fWide = TRUE;
    }
    std::memcpy(bytes + header, content_.c_str(), (content_.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    // A null pUnkForRelease makes the receiver the owner: its ReleaseStgMedium frees the block.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    // tymed is a set of bits, so a caller that accepts other media besides global memory is served
    // as well.
    return format && format->cfFormat == format_ && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  CLIPFORMAT format_;
  std::wstring content_;
};

class DropTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A borderless message-only window (no display needed) whose client area starts at screen point (100, 50).
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 100, 50, 300, 200, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window_);
    // Parsing the payload here lets the tests compare JSON values, so the order of keys and the
    // spacing do not matter.
    target_ = make_com<DropTarget>(window_, [this](const std::string& name, const std::string& payload) {
      events_.emplace_back(name, nlohmann::json::parse(payload));
    });
  }
  void TearDown() override { DestroyWindow(window_); }

  HWND window_ = nullptr;
  ComPtr<DropTarget> target_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

// The separating null is appended as a character, because a wstring built from a plain literal
// would stop at it. The string's size thus covers both paths.
const std::wstring kFiles = std::wstring(L"C:\\data\\report.pdf") + L'\0' + L"C:\\Ünïcode\\файл.txt";
const nlohmann::json kPaths = {"C:\\data\\report.pdf", "C:\\Ünïcode\\файл.txt"};

nlohmann::json at(int x, int y) { return {{"x", x}, {"y", y}}; }

TEST_F(DropTargetTest, FileDropBecomesDragEventsInClientPixels) {
  auto files = make_com<FakeData>(CF_HDROP, kFiles);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  // Screen point (130, 70) less the client origin (100, 50) gives the expected position (30, 20).
  ASSERT_EQ(target_->DragEnter(files.get(), MK_LBUTTON, {130, 70}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_EQ(target_->DragOver(MK_LBUTTON, {130, 70}, &effect), S_OK);  // resting: nothing new
  ASSERT_EQ(target_->DragOver(MK_LBUTTON, {140, 81}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  // The drop has its own point, so its event must carry (41, 32) and not the last position seen by
  // DragOver.
  ASSERT_EQ(target_->Drop(files.get(), 0, {141, 82}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));

  const std::vector<std::pair<std::string, nlohmann::json>> expected = {
      {"host://drag-enter", {{"paths", kPaths}, {"position", at(30, 20)}}},
      {"host://drag-over", {{"position", at(40, 31)}}},
      {"host://drag-drop", {{"paths", kPaths}, {"position", at(41, 32)}}},
  };
  EXPECT_EQ(events_, expected);
}

TEST_F(DropTargetTest, TextIsNotAcceptedAndReportsNothing) {
  auto text = make_com<FakeData>(CF_UNICODETEXT, L"some text");
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(target_->DragEnter(text.get(), MK_LBUTTON, {130, 70}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  // Reset before the call, so that DROPEFFECT_NONE can come from the target alone and not from the
  // earlier answer.
  effect = DROPEFFECT_COPY;
  target_->DragOver(MK_LBUTTON, {150, 90}, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  target_->DragLeave();
  // A second enter followed by a drop covers the other way in which a refused drag can end.
  effect = DROPEFFECT_COPY;
  ASSERT_EQ(target_->DragEnter(text.get(), MK_LBUTTON, {130, 70}, &effect), S_OK);
  target_->Drop(text.get(), 0, {150, 90}, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(DropTarget::file_paths(text.get()), std::nullopt);
}

TEST_F(DropTargetTest, LeavingAfterAnAcceptedEnterIsReportedOnce) {
  auto files = make_com<FakeData>(CF_HDROP, kFiles);
  DWORD effect = DROPEFFECT_COPY;
  target_->DragEnter(files.get(), MK_LBUTTON, {100, 50}, &effect);
  target_->DragLeave();
  // The first leave has already ended the drag, so this one must add no third event.
  target_->DragLeave();
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].second["position"], at(0, 0));
  EXPECT_EQ(events_[1].first, "host://drag-leave");
  EXPECT_TRUE(events_[1].second.is_null());
  // The effect is an output the target has to fill in, hence a null pointer is an invalid
  // argument.
  EXPECT_EQ(target_->DragEnter(files.get(), 0, {0, 0}, nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace nolva::webview2
