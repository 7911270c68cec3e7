// The DevTools pipe's reader against the JSON library's reader of each whole message: for every way the stream
// is cut into pieces, the messages that reach the sink are exactly those the library accepts, each one the
// library's value with the extracted members emptied, and the extracts their plain decode (the payload's value;
// the entries' bytes decoded from base64 and joined, or no body when any entry is not base64).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/chromium/base64.hpp"
#include "platform/chromium/devtools_message_reader.hpp"
#include "tests/fuzz/large_json_strings_input.hpp"

namespace {

using nolva::chromium::Json;
using nolva::chromium::MessageExtracts;
using Delivered = std::vector<std::pair<Json, MessageExtracts>>;

// The message the library reads, with its extracts taken out the plain way.
std::pair<Json, MessageExtracts> taken_out(Json message) {
  MessageExtracts extracts;
  if (!message.is_object() || !message.contains("params") || !message["params"].is_object()) {
    return {std::move(message), std::move(extracts)};
  }
  auto& params = message["params"];
  if (params.contains("payload") && params["payload"].is_string()) {
    extracts.binding_payload = params["payload"].get<std::string>();
    params["payload"] = "";
  }
  if (params.contains("request") && params["request"].is_object()) {
    auto& request = params["request"];
    if (request.contains("postData") && request["postData"].is_string()) request["postData"] = "";
    if (request.contains("postDataEntries") && request["postDataEntries"].is_array()) {
      bool failed = false;
      for (auto& entry : request["postDataEntries"]) {
        if (!entry.is_object() || !entry.contains("bytes") || !entry["bytes"].is_string()) continue;
        failed =
            !nolva::chromium::base64_decode_append(entry["bytes"].get<std::string>(), extracts.request_body) || failed;
        entry["bytes"] = "";
      }
      if (failed) extracts.request_body.clear();
    }
  }
  return {std::move(message), std::move(extracts)};
}

Delivered expected_messages(std::string_view stream) {
  Delivered out;
  for (std::size_t end = stream.find('\0'); end != std::string_view::npos; end = stream.find('\0')) {
    Json message = Json::parse(stream.substr(0, end), nullptr, false);
    if (!message.is_discarded()) out.push_back(taken_out(std::move(message)));
    stream.remove_prefix(end + 1);
  }
  return out;
}

// Feeds the stream in pieces that end where `next_cut` says.
template <typename NextCut>
Delivered read_in_pieces(std::string_view stream, NextCut next_cut) {
  nolva::chromium::DevToolsMessageReader reader;
  Delivered out;
  const auto sink = [&out](Json message, MessageExtracts extracts) {
    out.emplace_back(std::move(message), std::move(extracts));
    return true;
  };
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t end = std::min(stream.size(), std::max(at + 1, next_cut(at)));
    if (!reader.feed(stream.substr(at, end - at), sink)) __builtin_trap();
    at = end;
  }
  return out;
}

bool same(const Delivered& a, const Delivered& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first || a[i].second.request_body != b[i].second.request_body ||
        a[i].second.binding_payload != b[i].second.binding_payload) {
      return false;
    }
  }
  return true;
}

void check(const Delivered& read, const Delivered& expected, const char* cutting) {
  if (same(read, expected)) return;
  std::fprintf(stderr, "the reader differs from the library, stream cut %s: %zu messages read, %zu expected\n", cutting,
               read.size(), expected.size());
  for (std::size_t i = 0; i < read.size() && i < expected.size(); ++i) {
    std::fprintf(stderr, "read:     %.300s payload %zu bytes, body %zu bytes\nexpected: %.300s payload %zu, body %zu\n",
                 read[i].first.dump().c_str(), read[i].second.binding_payload.size(),
                 read[i].second.request_body.size(), expected[i].first.dump().c_str(),
                 expected[i].second.binding_payload.size(), expected[i].second.request_body.size());
  }
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte: the pieces' lengths; the rest: the stream, its strings grown to 64 KiB and more when the
  // second byte's top half is all ones (rarely: the reader's paths do not depend on a string's size).
  if (size < 2) return 0;
  const std::uint8_t cuts = data[0];
  const bool grown = (data[1] & 0xF0) == 0xF0;
  const std::string stream = grown ? nolva::fuzz::large_json_strings_input(data + 1, size - 1)
                                   : std::string(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto expected = expected_messages(stream);

  check(read_in_pieces(stream, [&](std::size_t) { return stream.size(); }), expected, "nowhere");
  if (stream.size() <= 4096)
    check(read_in_pieces(stream, [](std::size_t at) { return at + 1; }), expected, "everywhere");
  // Pieces of pseudo-random lengths drawn from the first byte: short ones around escapes and multi-byte characters,
  // longer ones across whole members.
  std::uint32_t state = cuts * 2654435761u + 1;
  const std::size_t longest = grown || cuts & 0x80 ? 4096 : 9;
  check(read_in_pieces(stream,
                       [&](std::size_t at) {
                         state = state * 1103515245u + 12345u;
                         return at + 1 + (state >> 8) % longest;
                       }),
        expected, "at random");
  // One cut anywhere, the first byte saying where: over many inputs, every single cut of each.
  const std::size_t once = stream.empty() ? 0 : cuts % stream.size();
  check(read_in_pieces(stream, [once](std::size_t at) { return at < once ? once : std::string_view::npos; }), expected,
        "once");
  return 0;
}
