#include "platform/chromium/devtools_message_reader.hpp"

#include "platform/base/hex_digit.hpp"
#include "platform/base/json_escape.hpp"
#include "platform/base/utf8.hpp"

namespace nolva::chromium {

namespace {

// A buffer that once held a very large message gives its memory back once it is empty again, instead of
// keeping it for the rest of the run.
constexpr std::size_t kKeptBufferCapacity = 1 << 20;

// The end of a run of bytes that need no attention inside a string.
std::size_t plain_run_end(std::string_view piece, std::size_t at) {
  while (at < piece.size() && piece[at] != '"' && piece[at] != '\\' && piece[at] != '\0') ++at;
  return at;
}

}  // namespace

bool DevToolsMessageReader::feed(std::string_view piece, const Sink& sink) {
  std::size_t at = 0;
  while (at < piece.size()) {
    if (string_ != Role::none) {
      at = string_ == Role::payload ? read_payload(piece, at) : read_string(piece, at);
      continue;
    }
    const char c = piece[at++];
    switch (c) {
      case '\0':
        if (!finish_message(sink)) return false;
        break;
      case '{':
        open_.push_back({true, true, {}});
        kept_ += c;
        break;
      case '[':
        open_.push_back({false, false, {}});
        kept_ += c;
        break;
      case '}':
      case ']':
        if (open_.empty()) {
          broken_ = true;
        } else {
          open_.pop_back();
        }
        kept_ += c;
        break;
      case ':':
        if (!open_.empty() && open_.back().object) open_.back().expects_key = false;
        kept_ += c;
        break;
      case ',':
        if (!open_.empty() && open_.back().object) open_.back().expects_key = true;
        kept_ += c;
        break;
      case '"':
        start_string();
        break;
      default:
        kept_ += c;
    }
  }
  return true;
}

DevToolsMessageReader::Role DevToolsMessageReader::role_of_value() const {
  const auto member = [&](std::size_t level, std::string_view name) {
    return open_[level].object && open_[level].key == name;
  };
  switch (open_.size()) {
    case 2:
      if (member(0, "params") && member(1, "payload")) return Role::payload;
      break;
    case 3:
      if (member(0, "params") && member(1, "request") && member(2, "postData")) return Role::skipped;
      break;
    case 5:
      if (member(0, "params") && member(1, "request") && member(2, "postDataEntries") && !open_[3].object &&
          member(4, "bytes")) {
        return Role::body;
      }
      break;
    default:
      break;
  }
  return Role::kept;
}

void DevToolsMessageReader::start_string() {
  escaped_ = false;
  if (!open_.empty() && open_.back().object && open_.back().expects_key) {
    string_ = Role::key;
    open_.back().key.clear();
    kept_ += '"';
    return;
  }
  string_ = role_of_value();
  if (string_ == Role::kept) {
    kept_ += '"';
    return;
  }
  kept_ += "\"\"";
  hex_digits_ = -1;
  high_surrogate_ = 0;
}

// Keys, kept values, the skipped text and the body: everything but the payload, whose escapes are undone.
std::size_t DevToolsMessageReader::read_string(std::string_view piece, std::size_t at) {
  const std::size_t start = at;
  const auto take = [&](std::size_t end) {
    const auto run = piece.substr(start, end - start);
    if (string_ == Role::key || string_ == Role::kept) kept_ += run;
    if (string_ == Role::key) {
      auto& key = open_.back().key;
      key.append(run.substr(0, kKeyLimit + 1 - std::min(key.size(), kKeyLimit + 1)));
    }
  };
  while (at < piece.size()) {
    const char c = piece[at];
    if (c == '\0') {  // the message ended inside a string
      take(at);
      broken_ = true;
      string_ = Role::none;
      return at;
    }
    if (string_ == Role::body) {
      if (escaped_) {
        // The only escape base64 text can carry.
        if (c == '/') {
          body_failed_ = body_failed_ || !decoder_.feed("/", extracts_.request_body);
        } else {
          body_failed_ = true;
        }
        escaped_ = false;
        ++at;
        continue;
      }
      const std::size_t end = plain_run_end(piece, at);
      if (end > at && !body_failed_) body_failed_ = !decoder_.feed(piece.substr(at, end - at), extracts_.request_body);
      at = end;
      if (at == piece.size()) break;
      if (piece[at] == '\\') {
        escaped_ = true;
        ++at;
        continue;
      }
      if (piece[at] == '"') {
        end_string();
        return at + 1;
      }
      continue;  // NUL: handled above
    }
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      take(at);
      if (string_ == Role::key || string_ == Role::kept) kept_ += '"';
      end_string();
      return at + 1;
    } else {
      at = plain_run_end(piece, at);
      continue;
    }
    ++at;
  }
  take(at);
  return at;
}

std::size_t DevToolsMessageReader::read_payload(std::string_view piece, std::size_t at) {
  auto& out = extracts_.binding_payload;
  const auto fail = [&] {
    // The message is dropped; the rest of the string is only looked through for its end.
    broken_ = true;
    string_ = Role::skipped;
    escaped_ = false;
    hex_digits_ = -1;
  };
  while (at < piece.size() && string_ == Role::payload) {
    const char c = piece[at];
    if (c == '\0') {
      broken_ = true;
      string_ = Role::none;
      return at;
    }
    if (hex_digits_ >= 0) {
      const int digit = hex_digit_value(c);
      if (digit < 0) {
        fail();
        return at;
      }
      hex_ = (hex_ << 4) | static_cast<std::uint32_t>(digit);
      ++at;
      if (++hex_digits_ < 4) continue;
      hex_digits_ = -1;
      const std::uint32_t unit = hex_;
      if (high_surrogate_ != 0) {
        if (unit < 0xDC00 || unit > 0xDFFF) {
          fail();
          return at;
        }
        utf8::append(extracts_.binding_payload, 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00));
        high_surrogate_ = 0;
      } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_surrogate_ = unit;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        fail();
        return at;
      } else {
        utf8::append(extracts_.binding_payload, unit);
      }
      continue;
    }
    if (escaped_) {
      escaped_ = false;
      ++at;
      if (high_surrogate_ != 0 && c != 'u') {
        fail();
        return at;
      }
      if (c == 'u') {
        hex_digits_ = 0;
        hex_ = 0;
      } else if (const auto plain = json_simple_escape(c)) {
        out += *plain;
      } else {
        fail();
        return at;
      }
      continue;
    }
    if (c == '\\') {
      escaped_ = true;
      ++at;
      continue;
    }
    if (high_surrogate_ != 0) {  // a high surrogate must be followed by its low half
      fail();
      return at;
    }
    if (c == '"') {
      end_string();
      return at + 1;
    }
    const std::size_t end = plain_run_end(piece, at);
    out.append(piece.substr(at, end - at));
    at = end;
  }
  return at;
}

void DevToolsMessageReader::end_string() {
  if (string_ == Role::body && !decoder_.finish()) body_failed_ = true;
  string_ = Role::none;
  escaped_ = false;
}

bool DevToolsMessageReader::finish_message(const Sink& sink) {
  Json message;
  const bool whole = !broken_ && string_ == Role::none && open_.empty();
  if (whole) message = Json::parse(kept_, nullptr, false);
  MessageExtracts extracts = std::move(extracts_);
  if (body_failed_) shell::Bytes().swap(extracts.request_body);
  reset();
  if (!whole || message.is_discarded()) return true;  // not ours to repair; the protocol never sends this
  return sink(std::move(message), std::move(extracts));
}

void DevToolsMessageReader::reset() {
  kept_.clear();
  if (kept_.capacity() > kKeptBufferCapacity) kept_.shrink_to_fit();
  open_.clear();
  extracts_ = MessageExtracts();
  string_ = Role::none;
  escaped_ = false;
  hex_digits_ = -1;
  high_surrogate_ = 0;
  (void)decoder_.finish();
  body_failed_ = false;
  broken_ = false;
}

}  // namespace nolva::chromium
