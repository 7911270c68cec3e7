/*
 * Times two parts of the MIME code: parsing a content type, with and without writing it back, and
 * recognising a type from leading bytes. Byte inputs are prepared before the timed loops, and
 * results go through DoNotOptimize so that the work is not removed.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/mime/mime_type.hpp"
#include "platform/mime/sniff.hpp"

namespace {

void BM_ParseContentType(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = nolva::mime::parse_mime_type("application/json; charset=utf-8");
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseContentType);

void BM_ParseAndSerialiseQuoted(benchmark::State& state) {
  for (auto _ : state) {
    // After C++ escaping the boundary value holds a backslash-escaped quote, and parentheses are
    // not HTTP token characters. The text must stay parseable, because the result is dereferenced
    // untested.
    auto parsed = nolva::mime::parse_mime_type("Text/HTML ; Charset=\"utf-8\" ; boundary=\"a b\\\"c\"; x=(y)");
    auto text = parsed->serialize();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ParseAndSerialiseQuoted);

// The worst case of the unknown-type algorithm: a full resource header of text that matches nothing.
void BM_IdentifyUnknownText(benchmark::State& state) {
  const std::string text(nolva::mime::kResourceHeaderSize, 'a');
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  for (auto _ : state) benchmark::DoNotOptimize(nolva::mime::identify_unknown_mime_type(bytes));
}
BENCHMARK(BM_IdentifyUnknownText);

void BM_MatchKnownSignatureHtml(benchmark::State& state) {
  const std::string page = "<!doctype html>\r\n<html lang=\"en\">\r\n";
  const std::vector<std::uint8_t> bytes(page.begin(), page.end());
  for (auto _ : state) benchmark::DoNotOptimize(nolva::mime::match_known_signature(bytes));
}
BENCHMARK(BM_MatchKnownSignatureHtml);

}  // namespace
