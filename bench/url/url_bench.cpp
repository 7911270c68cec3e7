// Parsing the addresses this program meets on every request: the dashboard start address, the Origin header
// of a bridge request and local page addresses.

#include <benchmark/benchmark.h>

#include "platform/url/url.hpp"

namespace {

void parse_address(benchmark::State& state, const char* input) {
  for (auto _ : state) {
    auto url = nolva::url::parse(input);
    benchmark::DoNotOptimize(url);
  }
}

void parse_origin_header(benchmark::State& state) {
  // What the permission check needs from the header: parse it and take the origin.
  for (auto _ : state) {
    auto url = nolva::url::parse("https://app.quillmere.ai");
    auto origin = url ? url->origin() : std::string();
    benchmark::DoNotOptimize(origin);
  }
}

void parse_relative(benchmark::State& state) {
  const auto base = nolva::url::parse("https://app.quillmere.ai/dashboard/agents");
  for (auto _ : state) {
    auto url = nolva::url::parse("../settings/keys?tab=2", &*base);
    benchmark::DoNotOptimize(url);
  }
}

}  // namespace

BENCHMARK_CAPTURE(parse_address, dashboard, "https://app.quillmere.ai/dashboard/agents");
BENCHMARK_CAPTURE(parse_address, origin, "https://app.quillmere.ai");
BENCHMARK(parse_origin_header);
BENCHMARK_CAPTURE(parse_address, local_page, "http://local.localhost/index.html?x=1#top");
BENCHMARK_CAPTURE(parse_address, ipc_request, "http://ipc.localhost/plugin%3Awindow%7Cstart_dragging");
BENCHMARK_CAPTURE(parse_address, ipv6_host, "http://[::1]:8080/");
BENCHMARK_CAPTURE(parse_address, non_ascii_host,
                  "https://b\xC3\xBC"
                  "cher.example/");
BENCHMARK(parse_relative);
