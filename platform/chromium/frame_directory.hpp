#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nolva::chromium {

// Per DevTools session: which frame each execution context belongs to, and where each frame is now. A web
// message names its sender by execution context; this turns that into the sending frame's address.
class FrameDirectory {
 public:
  void context_created(const std::string& session, int context, const std::string& frame, const std::string& origin);
  void context_destroyed(const std::string& session, int context);
  void contexts_cleared(const std::string& session);
  void frame_navigated(const std::string& session, const std::string& frame, const std::string& url);
  void frame_detached(const std::string& session, const std::string& frame);
  // Forgets the session; returns the frames it knew.
  std::vector<std::string> session_gone(const std::string& session);

  // The address of the frame that owns the context; the context's origin while the frame has not been seen
  // navigating (a frame whose document predates the session).
  [[nodiscard]] std::optional<std::string> address_of(const std::string& session, int context) const;
  [[nodiscard]] std::optional<std::string> frame_address(const std::string& session, const std::string& frame) const;

 private:
  struct Context {
    std::string frame;
    std::string origin;
  };
  struct Session {
    std::map<int, Context> contexts;
    std::map<std::string, std::string> frame_urls;
  };
  std::map<std::string, Session> sessions_;
};

}  // namespace nolva::chromium
