/*
 * Turns address text into a Url by running a state machine over cleaned bytes and then joining the
 * parts into the href. parse() cleans the input and runs a single-use UrlParser, whose run() keeps
 * calling step() with the byte at pointer_ until the end of input has been handled. Each step
 * stores finished parts in url_, picks the next state and leaves pointer_ on the last byte it
 * used, or one before a byte the next state must read again. buffer_ carries unfinished text
 * between steps, and special_ must match the scheme before separators are judged. The first error
 * text ends the run.
 */
#include <algorithm>
#include <string>

#include "platform/base/ascii_case.hpp"
#include "platform/base/utf8.hpp"
#include "platform/url/host.hpp"
#include "platform/url/percent_encoding.hpp"
#include "platform/url/scheme.hpp"
#include "platform/url/url.hpp"

namespace nolva::url {
namespace {

// Lies outside 0 to 255, the values at() gives for real bytes, so no input byte can be taken for
// the end.
constexpr int kEof = -1;

// Takes an int so that kEof can be tested like any byte; it falls outside both ranges.
bool is_ascii_alpha(int c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) noexcept { return c >= '0' && c <= '9'; }
bool is_single_dot_segment(std::string_view s) noexcept { return s == "." || equal_ignoring_ascii_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) noexcept {
  return s == ".." || equal_ignoring_ascii_case(s, ".%2e") || equal_ignoring_ascii_case(s, "%2e.") ||
         equal_ignoring_ascii_case(s, "%2e%2e");
}

// "C:" or "C|".
bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
// The path state rewrites a leading "C|" to "C:", so code that looks at an already stored path
// tests for this form alone.
bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// The drive must be a whole segment: "C:/x" and a bare "C|" match, while "C:x" does not because
// 'x' does not end the segment.
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  return s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Without the cast, bytes from 0x80 up would be negative where char is signed, and non-ASCII text
// at either end would be trimmed away.
bool is_c0_control_or_space(char c) noexcept { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

// Trims C0 controls and spaces, drops tabs and newlines, and replaces malformed UTF-8.
std::string clean_input(std::string_view input) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  if (input.find_first_of("\t\n\r") == std::string_view::npos) {
    out.assign(input);
  } else {
    out.reserve(input.size());
    for (char c : input) {
      if (!is_tab_or_newline(c)) out += c;
    }
  }
  // Checked only after tabs and newlines are gone, since dropping one can join the two halves of a
  // character: C3 09 A9 becomes the valid pair C3 A9.
  if (!utf8::is_valid(out)) {
    std::string repaired;
    repaired.reserve(out.size() + 8);
    utf8::decode(out, [&repaired](char32_t cp) { utf8::append(repaired, cp); });
    out = std::move(repaired);
  }
  return out;
}

}  // namespace

// The basic URL parser: one state per step of reading the address, over the bytes of the cleaned UTF-8 input.
// Every non-ASCII code point is percent-encoded or handed to the host parser whole, so working on bytes is safe.
class UrlParser {
 public:
  // The base is borrowed, not copied, and must outlive run(). It may be null, in which case only
  // absolute addresses parse.
  UrlParser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  // Call once per parser: the result is moved out of url_, and neither state_ nor buffer_ is
  // reset.
  Expected<Url> run();

 private:
  enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
  };

  // Each step returns an error text on failure, nullptr to go on.
  const char* step(int c);  // c is the code unit at the pointer, or kEof

  // Lookahead beyond the last byte yields kEof, so callers may ask for pointer_ + 1 without a
  // bounds check. The cast keeps byte 0xFF at 255 instead of -1, which would read as the end.
  int at(std::size_t i) const noexcept { return i < input_.size() ? static_cast<unsigned char>(input_[i]) : kEof; }
  std::string_view from_pointer() const noexcept {
    return pointer_ < input_.size() ? std::string_view(input_).substr(pointer_) : std::string_view();
  }
  // Moves the pointer back one step, so the next iteration reads the same code point again.
  void reprocess() noexcept { --pointer_; }

  // Depends on special_, so set_scheme() has to run before this gives the right answer for a
  // backslash.
  bool is_special_separator(int c) const noexcept { return c == '/' || (special_ && c == '\\'); }

  // Where the authority (or, with for_host, the host) that starts at from ends: at '/', '?', '#', '\\' for special
  // schemes, or the end of input; the host also ends at a ':' outside brackets.
  std::size_t authority_end(std::size_t from, bool for_host) const noexcept {
    // In "[::1]:80" the colons at 1 and 2 are skipped because the bracket is open; the scan stops
    // at the colon at index 5, leaving "[::1]" as the host.
    bool inside_brackets = false;
    std::size_t end = from;
    for (; end < input_.size(); ++end) {
      const char ch = input_[end];
      if (ch == '?' || ch == '#' || is_special_separator(static_cast<unsigned char>(ch))) break;
      if (for_host) {
        if (ch == ':' && !inside_brackets) break;
        if (ch == '[') inside_brackets = true;
        if (ch == ']') inside_brackets = false;
      }
    }
    return end;
  }

  // The one place that assigns the scheme, which keeps the cached special_ in step with it.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
  }

  // The path is kept serialised; see Url::path_.
  void append_segment(std::string_view segment) {
    // An empty segment adds a bare '/', which is how a trailing slash is stored.
    url_.path_ += '/';
    url_.path_ += segment;
  }
  // Removes the last segment: "/a/b" becomes "/a", then "", and an empty path stays empty. A file
  // path that is just a drive, "/C:", is left alone so that ".." cannot climb above the drive.
  void shorten_path() {
    std::string& path = url_.path_;
    if (url_.scheme_ == "file" && !path.empty() && path.find('/', 1) == std::string::npos &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
      return;
    }
    const std::size_t last = path.rfind('/');
    if (last != std::string::npos) path.erase(last);
  }
  // For "/C:/x" the next slash is at 3, so two characters from index 1 give "C:". The result
  // points into path and must not outlive it.
  std::string_view first_segment(const std::string& path) const noexcept {
    if (path.empty()) return {};
    const std::size_t end = path.find('/', 1);
    return std::string_view(path).substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }

  // Needs a non-null base_; the relative states that call it are entered only when there is one.
  // Path and query are left to the caller, because they depend on what follows.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  // The host parser's own reason says more than "invalid host"; keep it for the caller.
  const char* host_failure(Error error) {
    // step() can return only a plain pointer, so the text is kept in the parser, where run() finds
    // it and prefers it to the generic reason.
    host_error_ = std::move(error.message);
    return "invalid host";
  }

  void serialize();

  // Never changed after construction, so views into it stay valid for the whole run.
  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  // Holds scheme letters, port digits, a file host or a path segment in turn. A state empties it
  // before moving on, except that file_host leaves a drive letter for the path state to pick up.
  std::string buffer_;
  std::size_t pointer_ = 0;
  bool special_ = false;
  std::string host_error_;
};

Expected<Url> UrlParser::run() {
  for (pointer_ = 0;; ++pointer_) {
    const int c = at(pointer_);
    if (const char* error = step(c)) {
      if (!host_error_.empty()) return fail(host_error_);
      return fail(error);
    }
    // A step that moved the pointer back reads again; one that left it on the end is the last.
    if (pointer_ == input_.size()) break;
  }
  serialize();
  return std::move(url_);
}

const char* UrlParser::step(int c) {
  switch (state_) {
    case State::scheme_start:
      if (is_ascii_alpha(c)) {
        buffer_ += ascii_lower(static_cast<char>(c));
        state_ = State::scheme;
      } else {
        state_ = State::no_scheme;
        // At index 0 this wraps pointer_ to the largest size_t, and the increment in run() brings
        // it back to 0.
        reprocess();
      }
      return nullptr;

    case State::scheme:
      // Consumes the whole run of scheme characters in one step; c is updated along with pointer_,
      // so the test below sees the character that ended the run.
      while (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += ascii_lower(static_cast<char>(c));
        c = at(++pointer_);
      }
      if (c == ':') {
        set_scheme(std::move(buffer_));
        // A moved-from string has unspecified contents, and later states append to the buffer, so
        // it must be emptied explicitly.
        buffer_.clear();
        // Tested first because "file" is a special scheme too and would otherwise fall into the
        // branches below.
        if (url_.scheme_ == "file") {
          state_ = State::file;
        } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
          state_ = State::special_relative_or_authority;
        } else if (special_) {
          state_ = State::special_authority_slashes;
        } else if (at(pointer_ + 1) == '/') {
          // The colon is under the pointer and a slash follows. Moving onto that slash lets run()
          // step past it, so the next state sees what comes after.
          state_ = State::path_or_authority;
          ++pointer_;
        } else {
          url_.opaque_path_ = true;
          state_ = State::opaque_path;
        }
      } else {
        // Not a scheme after all: start over reading a relative address.
        buffer_.clear();
        state_ = State::no_scheme;
        // Wraps to 0 on the increment in run(), so "foo/bar", which fails as a scheme at its '/',
        // is read again from the 'f'.
        pointer_ = static_cast<std::size_t>(-1);
      }
      return nullptr;

    case State::no_scheme:
      // A base with an opaque path has no segments to resolve against, so it accepts only a
      // fragment: "#x" against "mailto:a@b" gives "mailto:a@b#x".
      if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return "relative address without a base";
      if (base_->opaque_path_ && c == '#') {
        set_scheme(base_->scheme_);
        url_.path_ = base_->path_;
        url_.opaque_path_ = true;
        url_.query_ = base_->query_;
        url_.fragment_ = std::string();
        state_ = State::fragment;
      } else if (base_->scheme_ != "file") {
        state_ = State::relative;
        reprocess();
      } else {
        state_ = State::file;
        reprocess();
      }
      return nullptr;

    case State::special_relative_or_authority:
      if (c == '/' && at(pointer_ + 1) == '/') {
        state_ = State::special_authority_ignore_slashes;
        ++pointer_;
      } else {
        state_ = State::relative;
        reprocess();
      }
      return nullptr;

    case State::path_or_authority:
      if (c == '/') {
        state_ = State::authority;
      } else {
        // The slash already consumed is not lost, since append_segment() writes one before the
        // segment.
        state_ = State::path;
        reprocess();
      }
      return nullptr;

    case State::relative:
      set_scheme(base_->scheme_);
      if (is_special_separator(c)) {
        state_ = State::relative_slash;
      } else {
        // Against "/a/b?q", empty input keeps path and query, "?x" gives "/a/b?x", and "c" drops
        // the query and the last segment to give "/a/c". The base's fragment is never carried
        // over.
        copy_authority_from_base();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_ = std::string();
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::fragment;
        } else if (c != kEof) {
          url_.query_.reset();
          shorten_path();
          state_ = State::path;
          reprocess();
        }
      }
      return nullptr;

    case State::relative_slash:
      if (special_ && (c == '/' || c == '\\')) {
        state_ = State::special_authority_ignore_slashes;
      } else if (c == '/') {
        state_ = State::authority;
      } else {
        // A single slash keeps the base's authority but not its path, which starts out empty here.
        copy_authority_from_base();
        state_ = State::path;
        reprocess();
      }
      return nullptr;

    case State::special_authority_slashes:
      state_ = State::special_authority_ignore_slashes;
      if (c == '/' && at(pointer_ + 1) == '/') {
        ++pointer_;
      } else {
        reprocess();
      }
      return nullptr;

    case State::special_authority_ignore_slashes:
      if (c != '/' && c != '\\') {
        state_ = State::authority;
        reprocess();
      }
      return nullptr;

    case State::authority: {
      // The userinfo runs to the last '@' before the end of the authority; every earlier '@' belongs to it and
      // is escaped, and its first ':' separates the password.
      const std::size_t end = authority_end(pointer_, false);
      const std::string_view authority = std::string_view(input_).substr(pointer_, end - pointer_);
      const std::size_t at_sign = authority.rfind('@');
      if (at_sign != std::string_view::npos) {
        if (at_sign + 1 == authority.size()) return "credentials without a host";
        const std::string_view userinfo = authority.substr(0, at_sign);
        const std::size_t colon = userinfo.find(':');
        // With no colon, the npos length takes the whole userinfo as the user name. For "a:b@c@h"
        // the last '@' is at 5, so the user is "a", the password comes from "b@c", and the host
        // begins at 6.
        append_percent_encoded(url_.username_, userinfo.substr(0, colon), EncodeSet::userinfo);
        if (colon != std::string_view::npos) {
          append_percent_encoded(url_.password_, userinfo.substr(colon + 1), EncodeSet::userinfo);
        }
        pointer_ += at_sign + 1;
      }
      state_ = State::host;
      reprocess();
      return nullptr;
    }

    case State::host: {
      const std::size_t end = authority_end(pointer_, true);
      const std::string_view text = std::string_view(input_).substr(pointer_, end - pointer_);
      const bool port_follows = at(end) == ':';
      if (port_follows && text.empty()) return "port without a host";
      if (!port_follows && special_ && text.empty()) return "missing host";
      auto host = parse_host(text, !special_);
      if (!host) return host_failure(std::move(host).error());
      url_.host_ = std::move(*host);
      // If a port follows, the pointer rests on the ':' and run() steps over it. Otherwise the
      // delimiter, or the end, must be read again by path_start.
      pointer_ = end;
      if (port_follows) {
        state_ = State::port;
      } else {
        state_ = State::path_start;
        reprocess();
      }
      return nullptr;
    }

    case State::port:
      if (is_ascii_digit(c)) {
        buffer_ += static_cast<char>(c);
      } else if (c == kEof || c == '?' || c == '#' || is_special_separator(c)) {
        if (!buffer_.empty()) {
          std::uint32_t port = 0;
          for (char d : buffer_) {
            port = port * 10 + static_cast<std::uint32_t>(d - '0');
            // Checking after each digit keeps the value at 65535 or less before the next
            // multiplication, so a long run of digits cannot overflow. Leading zeros are harmless:
            // "0080" is 80.
            if (port > 65535) return "port out of range";
          }
          const auto value = static_cast<std::uint16_t>(port);
          if (default_port(url_.scheme_) == value) {
            url_.port_.reset();
          } else {
            url_.port_ = value;
          }
          buffer_.clear();
        }
        state_ = State::path_start;
        reprocess();
      } else {
        return "port is not a number";
      }
      return nullptr;

    case State::file:
      set_scheme("file");
      url_.host_ = std::string();
      if (c == '/' || c == '\\') {
        state_ = State::file_slash;
      } else if (base_ != nullptr && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_ = std::string();
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::fragment;
        } else if (c != kEof) {
          url_.query_.reset();
          if (!starts_with_windows_drive_letter(from_pointer())) {
            shorten_path();
          } else {
            url_.path_.clear();
          }
          state_ = State::path;
          reprocess();
        }
      } else {
        state_ = State::path;
        reprocess();
      }
      return nullptr;

    case State::file_slash:
      if (c == '/' || c == '\\') {
        state_ = State::file_host;
      } else {
        if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          const std::string_view base_first = first_segment(base_->path_);
          if (!starts_with_windows_drive_letter(from_pointer()) && is_normalized_windows_drive_letter(base_first)) {
            append_segment(base_first);
          }
        }
        state_ = State::path;
        reprocess();
      }
      return nullptr;

    case State::file_host:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        reprocess();
        if (is_windows_drive_letter(buffer_)) {
          // "file://C:/" names a drive, not a host; the buffer becomes the first path segment.
          state_ = State::path;
        } else if (buffer_.empty()) {
          url_.host_ = std::string();
          state_ = State::path_start;
        } else {
          auto host = parse_host(buffer_, false);
          if (!host) return host_failure(std::move(host).error());
          if (*host == "localhost") host->clear();
          url_.host_ = std::move(*host);
          buffer_.clear();
          state_ = State::path_start;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return nullptr;

    case State::path_start:
      if (special_) {
        state_ = State::path;
        if (c != '/' && c != '\\') reprocess();
      } else if (c == '?') {
        url_.query_ = std::string();
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::fragment;
      } else if (c != kEof) {
        state_ = State::path;
        if (c != '/') reprocess();
      }
      return nullptr;

    case State::path: {
      // One whole segment at a time; the buffer may already hold a drive letter from the file host state.
      std::size_t end = pointer_;
      while (end < input_.size() && !is_special_separator(input_[end]) && input_[end] != '?' && input_[end] != '#') {
        ++end;
      }
      append_percent_encoded(buffer_, std::string_view(input_).substr(pointer_, end - pointer_), EncodeSet::path);
      pointer_ = end;
      c = at(end);
      const bool slash = is_special_separator(c);
      if (is_double_dot_segment(buffer_)) {
        shorten_path();
        // Without a following slash no later segment will supply one, so an empty segment is
        // added: "/a/b/.." shortens to "/a" and ends as "/a/".
        if (!slash) append_segment("");
      } else if (is_single_dot_segment(buffer_)) {
        if (!slash) append_segment("");
      } else {
        // Only the first segment of a file path can be a drive. Storing "C|" as "C:" is what lets
        // shorten_path() recognise and keep it.
        if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
        append_segment(buffer_);
      }
      // After a slash the state stays path, and run() steps over the slash to the next segment.
      // That segment may be empty at the end of input, which is how "/a/" keeps its last slash.
      buffer_.clear();
      if (c == '?') {
        url_.query_ = std::string();
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::fragment;
      }
      return nullptr;
    }

    case State::opaque_path:
      if (c == '?') {
        url_.query_ = std::string();
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::fragment;
      } else if (c == ' ') {
        // A space before the query or fragment would be lost to trimming when the href is parsed again.
        const int next = at(pointer_ + 1);
        // Only the space next to the delimiter is escaped: "x:a  ?q" keeps its first space and
        // turns the second into "%20".
        url_.path_ += (next == '?' || next == '#') ? "%20" : " ";
      } else if (c != kEof) {
        append_percent_encoded(url_.path_, static_cast<char>(c), EncodeSet::c0_control);
      }
      return nullptr;

    case State::query: {
      // With no '#', find() returns npos and min() turns it into the end of input. The query is
      // dereferenced below, so each transition into this state first sets it to an empty string.
      const std::size_t hash = std::min(input_.find('#', pointer_), input_.size());
      append_percent_encoded(*url_.query_, std::string_view(input_).substr(pointer_, hash - pointer_),
                             special_ ? EncodeSet::special_query : EncodeSet::query);
      pointer_ = hash;
      if (hash < input_.size()) {
        url_.fragment_ = std::string();
        state_ = State::fragment;
      }
      return nullptr;
    }

    case State::fragment:
      append_percent_encoded(*url_.fragment_, std::string_view(input_).substr(std::min(pointer_, input_.size())),
                             EncodeSet::fragment);
      // The fragment takes everything that is left, including further '#' characters, and moving
      // to the end makes run() stop.
      pointer_ = input_.size();
      return nullptr;
  }
  return nullptr;
}

void UrlParser::serialize() {
  std::string& out = url_.href_;
  out = url_.scheme_;
  out += ':';
  if (url_.host_) {
    out += "//";
    // A password without a user name is still written, as ":p@", while an empty password loses its
    // colon.
    if (!url_.username_.empty() || !url_.password_.empty()) {
      out += url_.username_;
      if (!url_.password_.empty()) {
        out += ':';
        out += url_.password_;
      }
      out += '@';
    }
    out += *url_.host_;
    if (url_.port_) {
      out += ':';
      out += std::to_string(*url_.port_);
    }
  } else if (!url_.opaque_path_ && url_.path_.size() > 1 && url_.path_[1] == '/') {
    // "web+demo:/.//not-a-host/": without the "/." the path's empty first segment would read as a host.
    out += "/.";
  }
  out += url_.path_;
  // Tests for presence, not content: an empty query still writes its '?', so "x:?" keeps it in the
  // href although search() returns "".
  if (url_.query_) {
    out += '?';
    out += *url_.query_;
  }
  if (url_.fragment_) {
    out += '#';
    out += *url_.fragment_;
  }
}

Expected<Url> parse(std::string_view input, const Url* base) {
  // Covers both cleaning and parsing, so that a failed allocation reaches the caller as an error
  // value. The base is read only during this call, and the result holds copies of what it took
  // from it.
  try {
    return UrlParser(clean_input(input), base).run();
  } catch (const std::exception&) {
    return fail("out of memory while parsing a URL");
  }
}

}  // namespace nolva::url
