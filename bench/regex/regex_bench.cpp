// One URL pattern component's expression ("/dashboard/:section/*" as a pathname pattern generates it) against a
// typical pathname, with and without captures; std::regex on the same expression and input is the floor (its
// backtracking engine, which the product no longer links). Then a long address, where only time linear in the
// input is acceptable.

#include <benchmark/benchmark.h>

#include <regex>
#include <string>

#include "platform/regex/regular_expression.hpp"

namespace {

constexpr const char* kExpression = "^\\/dashboard(?:\\/([^\\/]+?))(?:\\/(.*))$";
constexpr const char* kPathname = "/dashboard/agents/list/42";

void engine_match(benchmark::State& state) {
  const auto expression = nolva::regex::RegularExpression::compile(kExpression, false);
  if (!expression || !expression->match(kPathname)) state.SkipWithError("the expression does not match");
  for (auto _ : state) {
    auto captures = expression->match(kPathname);
    benchmark::DoNotOptimize(captures);
  }
}

void engine_test(benchmark::State& state) {
  const auto expression = nolva::regex::RegularExpression::compile(kExpression, false);
  for (auto _ : state) {
    bool matched = expression->test(kPathname);
    benchmark::DoNotOptimize(matched);
  }
}

void std_regex_match(benchmark::State& state) {
  const std::regex expression(kExpression, std::regex::ECMAScript);
  const std::string pathname = kPathname;
  for (auto _ : state) {
    std::smatch found;
    bool matched = std::regex_match(pathname, found, expression);
    benchmark::DoNotOptimize(matched);
    benchmark::DoNotOptimize(found);
  }
}

void std_regex_test(benchmark::State& state) {
  const std::regex expression(kExpression, std::regex::ECMAScript);
  const std::string pathname = kPathname;
  for (auto _ : state) {
    bool matched = std::regex_match(pathname, expression);
    benchmark::DoNotOptimize(matched);
  }
}

void engine_compile(benchmark::State& state) {
  for (auto _ : state) {
    auto expression = nolva::regex::RegularExpression::compile(kExpression, false);
    benchmark::DoNotOptimize(expression);
  }
}

void std_regex_compile(benchmark::State& state) {
  for (auto _ : state) {
    std::regex expression(kExpression, std::regex::ECMAScript);
    benchmark::DoNotOptimize(expression);
  }
}

void engine_long_address(benchmark::State& state) {
  const auto expression = nolva::regex::RegularExpression::compile(kExpression, false);
  const std::string pathname = "/dashboard/agents/" + std::string(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    auto captures = expression->match(pathname);
    benchmark::DoNotOptimize(captures);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pathname.size()));
}

}  // namespace

BENCHMARK(engine_match);
BENCHMARK(std_regex_match);
BENCHMARK(engine_test);
BENCHMARK(std_regex_test);
BENCHMARK(engine_compile);
BENCHMARK(std_regex_compile);
BENCHMARK(engine_long_address)->Arg(1 << 10)->Arg(1 << 20);
