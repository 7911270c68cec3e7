#pragma once

// The host's own drop target on the web view's windows: it takes file lists only and reports them as the drag
// events "host://drag-enter" ({"paths", "position"}), "host://drag-over" ({"position"}), "host://drag-drop"
// ({"paths", "position"}) and "host://drag-leave" (null), positions in physical client pixels of the web view.

#include <oleidl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/webview2/com_object.hpp"

namespace nolva::webview2 {

class DropTarget final : public ComObject<IDropTarget> {
 public:
  using Emit = std::function<void(const std::string& name, const std::string& json_payload)>;
  // `client` is the window whose client area the positions are measured in.
  DropTarget(HWND client, Emit emit);

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

  // The file paths a drag carries; nullopt when it carries no file list.
  [[nodiscard]] static std::optional<std::vector<std::string>> file_paths(IDataObject* data);

 private:
  [[nodiscard]] POINT client_position(POINTL screen) const;
  void emit(const char* name, const std::string& payload) const;

  HWND client_;
  Emit emit_;
  bool accepted_ = false;
  std::vector<std::string> paths_;
  std::optional<POINT> last_position_;
};

}  // namespace nolva::webview2
