/*
 * Tracks one drag over the web view and reports it as JSON events through the emit function.
 * DragEnter decides whether the drag carries files, remembers that decision and the paths, and the
 * later calls act on this state instead of reading the data object again. A refused drag therefore
 * produces no events at all. Exceptions become HRESULTs inside each method, because they must not
 * cross the COM boundary.
 */
#include "platform/webview2/drop_target.hpp"

#include <shellapi.h>

#include <nlohmann/json.hpp>

#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

namespace {

nlohmann::json position_json(POINT point) { return {{"x", point.x}, {"y", point.y}}; }

}  // namespace

DropTarget::DropTarget(HWND client, Emit emit) : client_(client), emit_(std::move(emit)) {}

std::optional<std::vector<std::string>> DropTarget::file_paths(IDataObject* data) {
  if (!data) return std::nullopt;
  // Index -1 asks for the whole content rather than one page or item of it.
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return std::nullopt;
  std::optional<std::vector<std::string>> paths;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    auto drop = static_cast<HDROP>(medium.hGlobal);
    // The index 0xFFFFFFFF makes the call return the number of files.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    // Set before the loop, so an empty file list stays distinct from a drag without any file list.
    paths.emplace();
    for (UINT i = 0; i < count; ++i) {
      // The length excludes the terminator, so the buffer gets one more: "C:\a.txt" reports 8 and
      // needs 9 characters.
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      std::wstring path(length + 1, L'\0');
      const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
      path.resize(copied);
      paths->push_back(narrow(path));
    }
  }
  ReleaseStgMedium(&medium);
  return paths;
}

POINT DropTarget::client_position(POINTL screen) const {
  POINT point{screen.x, screen.y};
  ScreenToClient(client_, &point);
  return point;
}

void DropTarget::emit(const char* name, const std::string& payload) const {
  if (emit_) emit_(name, payload);
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  try {
    accepted_ = false;
    last_position_.reset();
    auto paths = file_paths(data);
    if (!paths) {
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    accepted_ = true;
    paths_ = std::move(*paths);
    const POINT position = client_position(point);
    last_position_ = position;
    *effect = DROPEFFECT_COPY;
    emit("host://drag-enter", nlohmann::json{{"paths", paths_}, {"position", position_json(position)}}.dump());
    return S_OK;
  } catch (...) {
    *effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
}

// The system repeats DragOver while the cursor rests; only a move is reported.
HRESULT DropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  if (!accepted_) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  *effect = DROPEFFECT_COPY;
  try {
    const POINT position = client_position(point);
    // Compared in client coordinates, so a move of the window under a resting cursor counts as a
    // move.
    if (last_position_ && last_position_->x == position.x && last_position_->y == position.y) return S_OK;
    last_position_ = position;
    emit("host://drag-over", nlohmann::json{{"position", position_json(position)}}.dump());
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT DropTarget::DragLeave() {
  // Clears the flag and tests its old value in one step; leaving after a refused DragEnter reports
  // nothing.
  if (!std::exchange(accepted_, false)) return S_OK;
  paths_.clear();
  last_position_.reset();
  try {
    emit("host://drag-leave", "null");
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT DropTarget::Drop(IDataObject*, DWORD, POINTL point, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  if (!std::exchange(accepted_, false)) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  *effect = DROPEFFECT_COPY;
  // The state is taken out and reset before the event goes out, so a throwing or re-entrant emit
  // finds the drag already ended.
  auto paths = std::move(paths_);
  paths_.clear();
  last_position_.reset();
  try {
    emit("host://drag-drop",
         nlohmann::json{{"paths", paths}, {"position", position_json(client_position(point))}}.dump());
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace nolva::webview2
