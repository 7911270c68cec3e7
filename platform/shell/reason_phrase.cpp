/*
 * Maps a status code to its phrase by scanning a small fixed table from the top.
 */
#include "platform/shell/reason_phrase.hpp"

#include <array>
#include <utility>

namespace nolva::shell {

std::string_view reason_phrase(int status) {
  static constexpr std::array<std::pair<int, std::string_view>, 14> kPhrases{{
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {206, "Partial Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {304, "Not Modified"},
      {400, "Bad Request"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {503, "Service Unavailable"},
  }};
  for (const auto& [code, phrase] : kPhrases) {
    if (code == status) return phrase;
  }
  // A code not in the table, such as 418, yields an empty view; the others give views of string
  // literals, which stay valid.
  return {};
}

}  // namespace nolva::shell
