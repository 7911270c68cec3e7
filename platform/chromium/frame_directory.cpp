/*
 * Keeps two maps for each session, one from context number to frame and origin, the other from
 * frame to its current address. Creation and navigation events fill them and add the session when
 * needed, while the removal events only look it up, so a late one does not bring a session back.
 * address_of() joins the two maps.
 */
#include "platform/chromium/frame_directory.hpp"

namespace nolva::chromium {

void FrameDirectory::context_created(const std::string& session, int context, const std::string& frame,
                                     const std::string& origin) {
  sessions_[session].contexts[context] = Context{frame, origin};
}

void FrameDirectory::context_destroyed(const std::string& session, int context) {
  if (auto it = sessions_.find(session); it != sessions_.end()) it->second.contexts.erase(context);
}

void FrameDirectory::contexts_cleared(const std::string& session) {
  // Frame addresses stay, as they do not depend on the contexts.
  if (auto it = sessions_.find(session); it != sessions_.end()) it->second.contexts.clear();
}

void FrameDirectory::frame_navigated(const std::string& session, const std::string& frame, const std::string& url) {
  sessions_[session].frame_urls[frame] = url;
}

void FrameDirectory::frame_detached(const std::string& session, const std::string& frame) {
  // Contexts of the frame remain, so address_of() answers with their origin from here on.
  if (auto it = sessions_.find(session); it != sessions_.end()) it->second.frame_urls.erase(frame);
}

std::vector<std::string> FrameDirectory::session_gone(const std::string& session) {
  std::vector<std::string> frames;
  if (auto it = sessions_.find(session); it != sessions_.end()) {
    // Names are copied out before the erase destroys them; frames known only through a context are
    // not included.
    for (const auto& [frame, url] : it->second.frame_urls) frames.push_back(frame);
    sessions_.erase(it);
  }
  return frames;
}

std::optional<std::string> FrameDirectory::address_of(const std::string& session, int context) const {
  const auto s = sessions_.find(session);
  if (s == sessions_.end()) return std::nullopt;
  const auto c = s->second.contexts.find(context);
  if (c == s->second.contexts.end()) return std::nullopt;
  // Suppose context 3 belongs to frame F. Once F has navigated, its latest address is returned,
  // before that the origin, and after context 3 is destroyed nothing.
  if (const auto f = s->second.frame_urls.find(c->second.frame); f != s->second.frame_urls.end()) return f->second;
  return c->second.origin;
}

std::optional<std::string> FrameDirectory::frame_address(const std::string& session, const std::string& frame) const {
  const auto s = sessions_.find(session);
  if (s == sessions_.end()) return std::nullopt;
  const auto f = s->second.frame_urls.find(frame);
  if (f == s->second.frame_urls.end()) return std::nullopt;
  return f->second;
}

}  // namespace nolva::chromium
