#pragma once

// Builds a JSON document from the parser's events, moving every string the lexer has read into the document
// instead of copying it: a page's 64 MiB string then costs its bytes once, not twice. Iterative like the
// library's own builder (a stack of open containers), so nesting depth costs heap, not stack.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/large_json_strings.hpp"

namespace nolva::host {

class JsonDocumentBuilder {
 public:
  using json = nlohmann::json;

  // `large`: strings taken out of the text beforehand, put back in their places (the reader saw them empty).
  explicit JsonDocumentBuilder(json& root, std::vector<LargeJsonString>* large = nullptr)
      : root_(root), large_(large) {}

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(json::number_integer_t value) { return place(value); }
  bool number_unsigned(json::number_unsigned_t value) { return place(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return place(value); }
  bool string(json::string_t& value) { return place(std::move(restore(value))); }
  bool binary(json::binary_t& value) { return place(json::binary(std::move(value))); }

  bool start_object(std::size_t) {
    open_.push_back(insert(json::object()));
    return true;
  }
  bool key(json::string_t& name) {
    // A repeated name keeps the last value, as the library's own builder does.
    member_ = &(*open_.back())[std::move(restore(name))];
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(insert(json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    error_position_ = position;
    return false;
  }

  [[nodiscard]] const std::string& error() const noexcept { return error_; }
  // How many characters the reader had read when it refused the text.
  [[nodiscard]] std::size_t error_position() const noexcept { return error_position_; }

 private:
  template <typename Value>
  bool place(Value&& value) {
    insert(json(std::forward<Value>(value)));
    return true;
  }

  json::string_t& restore(json::string_t& read) {
    const std::size_t ordinal = strings_++;
    if (large_ == nullptr || next_large_ >= large_->size() || (*large_)[next_large_].ordinal != ordinal) return read;
    return (*large_)[next_large_++].value;
  }

  // Containers stay put while they are open: only the innermost open one ever grows.
  json* insert(json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.get_ref<json::array_t&>().push_back(std::move(value));
      return &parent.get_ref<json::array_t&>().back();
    }
    *member_ = std::move(value);
    return member_;
  }

  json& root_;
  std::vector<LargeJsonString>* large_;
  std::size_t strings_ = 0;  // string tokens read so far, member names included
  std::size_t next_large_ = 0;
  std::vector<json*> open_;
  json* member_ = nullptr;
  std::string error_;
  std::size_t error_position_ = 0;
};

}  // namespace nolva::host
