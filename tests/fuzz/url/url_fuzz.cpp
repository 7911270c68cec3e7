// Arbitrary bytes as an address, alone and against a base: the parser must not crash, and every address it
// accepts must serialise to text that parses back to the same address.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/url/url.hpp"

namespace {

void check_round_trip(const nolva::url::Url& url) {
  const auto again = nolva::url::parse(url.href());
  if (!again || again->href() != url.href()) {
    std::fprintf(stderr, "href does not parse to itself: %s\n", url.href().c_str());
    std::abort();
  }
  // The accessors must be usable on anything the parser returns.
  (void)url.origin();
  (void)url.host();
  (void)url.pathname();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto base = nolva::url::parse("https://user:pw@app.quillmere.ai:8443/dashboard/agents?tab=1#top");
  static const auto file_base = nolva::url::parse("file:///C:/Users/me/");
  if (!base || !file_base) std::abort();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const nolva::url::Url* b : {static_cast<const nolva::url::Url*>(nullptr), &*base, &*file_base}) {
    const auto url = nolva::url::parse(input, b);
    if (url) check_round_trip(*url);
  }
  return 0;
}
