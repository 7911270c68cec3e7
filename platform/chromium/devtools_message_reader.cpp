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

bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// A UTF-8 lead byte as the JSON reader takes it (the one decoder's rules): how many continuation bytes follow and
// the range of the first; false for a byte that cannot lead.
bool utf8_lead(unsigned char lead, int& continuations, unsigned char& low, unsigned char& high) {
  const utf8::Lead allowed = utf8::lead_of(lead);
  if (allowed.continuations <= 0) return false;
  continuations = allowed.continuations;
  low = allowed.first_low;
  high = allowed.first_high;
  return true;
}

// The end of a run that stands for itself: printable ASCII other than the quote and the backslash, and whole
// well-formed UTF-8 sequences. A sequence that is broken, or cut by the piece's end, ends the run.
std::size_t verbatim_run_end(std::string_view piece, std::size_t at) {
  while (at < piece.size()) {
    const auto c = static_cast<unsigned char>(piece[at]);
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') break;
      ++at;
      continue;
    }
    // Only a whole well-formed sequence; one cut by the piece's end is left to the byte-at-a-time path.
    const utf8::Sequence sequence = utf8::sequence_at(piece, at);
    if (!sequence.well_formed) break;
    at += sequence.length;
  }
  return at;
}

}  // namespace

template <typename Emit>
bool JsonStringDecoder::escaped_unit_done(const Emit& emit) {
  std::string encoded;
  if (high_surrogate_ != 0) {
    if (!is_low_surrogate(hex_)) return false;
    utf8::append(encoded, 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (hex_ - 0xDC00));
    high_surrogate_ = 0;
  } else if (is_high_surrogate(hex_)) {
    high_surrogate_ = hex_;
    return true;
  } else if (is_low_surrogate(hex_)) {
    return false;
  } else {
    utf8::append(encoded, hex_);
  }
  emit(std::string_view(encoded));
  return true;
}

template <typename Emit>
std::size_t JsonStringDecoder::read(std::string_view piece, std::size_t at, Step& step, const Emit& emit) {
  step = Step::more;
  const auto refuse = [&] {
    step = Step::refused;
    return at;
  };
  while (at < piece.size()) {
    const auto c = static_cast<unsigned char>(piece[at]);
    if (utf8_left_ > 0) {
      if (c < utf8_low_ || c > utf8_high_) return refuse();
      utf8_low_ = 0x80;
      utf8_high_ = 0xBF;
      --utf8_left_;
      emit(piece.substr(at++, 1));
      continue;
    }
    if (hex_digits_ >= 0) {
      const int digit = hex_digit_value(static_cast<char>(c));
      if (digit < 0) return refuse();
      hex_ = (hex_ << 4) | static_cast<std::uint32_t>(digit);
      ++at;
      if (++hex_digits_ < 4) continue;
      hex_digits_ = -1;
      if (!escaped_unit_done(emit)) return refuse();
      continue;
    }
    if (escaped_) {
      // A high surrogate must be followed by the \u escape of its low half.
      if (high_surrogate_ != 0 && c != 'u') return refuse();
      escaped_ = false;
      if (c == 'u') {
        hex_digits_ = 0;
        hex_ = 0;
      } else if (const auto plain = json_simple_escape(static_cast<char>(c))) {
        emit(std::string_view(&*plain, 1));
      } else {
        return refuse();
      }
      ++at;
      continue;
    }
    if (high_surrogate_ != 0 && c != '\\') return refuse();
    if (c == '\\') {
      escaped_ = true;
      ++at;
    } else if (c == '"') {
      step = Step::ended;
      return at + 1;
    } else if (c < 0x20) {
      return refuse();
    } else if (const std::size_t end = verbatim_run_end(piece, at); end > at) {
      emit(piece.substr(at, end - at));
      at = end;
    } else {
      // A sequence cut by the piece's end is read a byte at a time; a broken one is refused here or at its
      // continuation bytes.
      if (!utf8_lead(c, utf8_left_, utf8_low_, utf8_high_)) return refuse();
      emit(piece.substr(at++, 1));
    }
  }
  return at;
}

bool DevToolsMessageReader::feed(std::string_view piece, const Sink& sink) {
  std::size_t at = 0;
  while (at < piece.size()) {
    if (string_ != Role::none) {
      at = read_string(piece, at);
      continue;
    }
    const char c = piece[at++];
    switch (c) {
      case '\0':
        if (!finish_message(sink)) return false;
        break;
      case '{':
        open_.push_back({true, true, {}});
        if (in_post_data_entry()) {
          entry_start_ = extracts_.request_body.size();
          entry_failed_ = false;
        }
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
          if (in_post_data_entry()) body_failed_ = body_failed_ || entry_failed_;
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

bool DevToolsMessageReader::is_member(std::size_t level, std::string_view name) const {
  return level < open_.size() && open_[level].object && open_[level].key == name;
}

// The innermost open container is an entry of params.request.postDataEntries.
bool DevToolsMessageReader::in_post_data_entry() const {
  return open_.size() == 5 && open_[4].object && is_member(0, "params") && is_member(1, "request") &&
         is_member(2, "postDataEntries") && !open_[3].object;
}

DevToolsMessageReader::Role DevToolsMessageReader::role_of_value() const {
  switch (open_.size()) {
    case 2:
      if (is_member(0, "params") && is_member(1, "payload")) return Role::payload;
      break;
    case 3:
      if (is_member(0, "params") && is_member(1, "request") && is_member(2, "postData")) return Role::skipped;
      break;
    case 5:
      if (in_post_data_entry() && is_member(4, "bytes")) return Role::body;
      break;
    default:
      break;
  }
  return Role::kept;
}

void DevToolsMessageReader::start_string() {
  escaped_ = false;
  decoder_.reset();
  if (!open_.empty() && open_.back().object && open_.back().expects_key) {
    string_ = Role::key;
    open_.back().key.clear();
    kept_ += '"';
    return;
  }
  string_ = role_of_value();
  kept_ += string_ == Role::kept ? "\"" : "\"\"";
}

std::size_t DevToolsMessageReader::read_string(std::string_view piece, std::size_t at) {
  if (string_ == Role::kept || string_ == Role::ignored) return read_kept(piece, at);
  const std::size_t start = at;
  auto step = JsonStringDecoder::Step::more;
  switch (string_) {
    case Role::key: {
      auto& key = open_.back().key;
      at = decoder_.read(piece, at, step, [&key](std::string_view run) {
        key.append(run.substr(0, kKeyLimit + 1 - std::min(key.size(), kKeyLimit + 1)));
      });
      kept_.append(piece.substr(start, at - start));
      break;
    }
    case Role::skipped:
      at = decoder_.read(piece, at, step, [](std::string_view) {});
      break;
    case Role::body:
      at = decoder_.read(piece, at, step, [this](std::string_view run) {
        if (!entry_failed_ && !body_failed_) entry_failed_ = !base64_.feed(run, extracts_.request_body);
      });
      break;
    case Role::payload:
      at = decoder_.read(piece, at, step, [this](std::string_view run) { extracts_.binding_payload.append(run); });
      break;
    default:
      break;
  }
  if (step == JsonStringDecoder::Step::ended) {
    end_string();
  } else if (step == JsonStringDecoder::Step::refused) {
    // The message is dropped; the rest of the string is only looked through for its end.
    broken_ = true;
    string_ = Role::ignored;
    escaped_ = false;
  }
  return at;
}

// Kept strings go to the kept text as they are (the JSON reader checks them there); ignored ones nowhere.
std::size_t DevToolsMessageReader::read_kept(std::string_view piece, std::size_t at) {
  const std::size_t start = at;
  const auto take = [&](std::size_t end) {
    if (string_ == Role::kept) kept_.append(piece.substr(start, end - start));
  };
  while (at < piece.size()) {
    const char c = piece[at];
    if (c == '\0') {  // the message ended inside a string
      take(at);
      broken_ = true;
      string_ = Role::none;
      return at;
    }
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      take(at + 1);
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

void DevToolsMessageReader::end_string() {
  if (string_ == Role::body && !base64_.finish()) entry_failed_ = true;
  if (string_ == Role::key) member_named();
  string_ = Role::none;
  escaped_ = false;
}

// A member that holds an extract, or one of its parents, named again: as the JSON reader keeps only the last
// value of a repeated member, the extract read from the earlier one is given up.
void DevToolsMessageReader::member_named() {
  const auto& name = open_.back().key;
  switch (open_.size()) {
    case 1:
      if (name == "params") {
        std::string().swap(extracts_.binding_payload);
        drop_body();
      }
      break;
    case 2:
      if (!is_member(0, "params")) break;
      if (name == "payload") std::string().swap(extracts_.binding_payload);
      if (name == "request") drop_body();
      break;
    case 3:
      if (is_member(0, "params") && is_member(1, "request") && name == "postDataEntries") drop_body();
      break;
    case 5:
      if (in_post_data_entry() && name == "bytes") {
        extracts_.request_body.resize(entry_start_);
        entry_failed_ = false;
      }
      break;
    default:
      break;
  }
}

void DevToolsMessageReader::drop_body() {
  shell::Bytes().swap(extracts_.request_body);
  entry_start_ = 0;
  entry_failed_ = false;
  body_failed_ = false;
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
  decoder_.reset();
  (void)base64_.finish();
  entry_start_ = 0;
  entry_failed_ = false;
  body_failed_ = false;
  broken_ = false;
}

}  // namespace nolva::chromium
