// One local-scheme answer for the root page: four-key lookup, Brotli decoding, UTF-8 check, sniffing, headers.

#include <benchmark/benchmark.h>

#include "assets/asset_table.hpp"
#include "assets/local_scheme.hpp"

namespace {

using nolva::assets::embedded_asset_table;

void BM_AnswerRootPage(benchmark::State& state) {
  const auto table = embedded_asset_table();
  for (auto _ : state) {
    auto answer = nolva::assets::answer_local_request(table, "https://app.quillmere.ai", "local://localhost/");
    benchmark::DoNotOptimize(answer);
  }
  state.counters["stored_bytes"] = static_cast<double>(table.entries()[0].stored.size());
  state.counters["page_bytes"] = static_cast<double>(table.get("/index.html")->size());
}
BENCHMARK(BM_AnswerRootPage);

// A path that misses three keys before the root page, the most lookups one request can make.
void BM_AnswerFallback(benchmark::State& state) {
  const auto table = embedded_asset_table();
  for (auto _ : state) {
    auto answer = nolva::assets::answer_local_request(table, "https://app.quillmere.ai",
                                                      "local://localhost/dashboard/agents?tab=1");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_AnswerFallback);

void BM_LookUpPage(benchmark::State& state) {
  const auto table = embedded_asset_table();
  for (auto _ : state) {
    auto page = table.get("/index.html");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_LookUpPage);

}  // namespace
