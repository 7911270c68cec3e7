// Channel references and channel-data fetches from page text. The first line is a channel reference, the second the
// Host-Channel-Id value of a fetch. A reference parses only as the prefix and a decimal 32-bit number, and prints
// back to the same id; a fetch answers an item at most once and never answers an id that holds nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/channel.hpp"
#include "host/channel_data_queue.hpp"

namespace {

void require(bool condition, const char* what, std::string_view input) {
  if (condition) return;
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

// Whether the text is an optional "+" and decimal digits whose value fits 32 bits.
bool is_u32_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view reference = input.substr(0, newline);
  const std::string_view channel_id =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  constexpr std::string_view kPrefix = "__CHANNEL__:";
  const auto parsed = nolva::host::parse_channel_reference(reference);
  const bool well_formed = reference.starts_with(kPrefix) && is_u32_text(reference.substr(kPrefix.size()));
  require(parsed.has_value() == well_formed, "reference accepted or refused wrongly", reference);
  if (parsed) {
    const auto again = nolva::host::parse_channel_reference(std::string(kPrefix) + std::to_string(*parsed));
    require(again && *again == *parsed, "printed reference parses to another id", reference);
  } else {
    const auto& text = parsed.error().message;
    require(text == "invalid channel string" || text == "invalid channel ID", "unexpected refusal text", reference);
  }

  // A fresh queue holding items 0 and 1: the fetch answers one of them once, anything else "data not found".
  nolva::host::ChannelDataQueue queue;
  queue.store(nolva::host::JsonText{"\"zero\""});
  queue.store(nolva::shell::Bytes{1, 2, 3});
  const nolva::shell::Headers headers{{"Host-Channel-Id", std::string(channel_id)}};
  const auto first = nolva::host::fetch_channel_data(headers, queue);
  const auto second = nolva::host::fetch_channel_data(headers, queue);
  require(!second.ok, "an item was answered twice", channel_id);
  require(first.ok == (is_u32_text(channel_id) && queue.size() == 1), "fetch answered the wrong item", channel_id);
  return 0;
}
