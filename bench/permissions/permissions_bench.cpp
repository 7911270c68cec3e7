// The permission check runs for every bridge request; the catalogue is built once at start-up.

#include <benchmark/benchmark.h>

#include "permissions/command_authority.hpp"
#include "permissions/command_string.hpp"

namespace nolva::permissions {
namespace {

const CommandAuthority& product() {
  static const CommandAuthority authority = make_command_authority(build_permission_catalogue());
  return authority;
}

const RequestOrigin& dashboard() {
  static const RequestOrigin origin =
      product().origin_of(std::string_view("https://app.quillmere.ai/dashboard/agents"));
  return origin;
}

void BM_CheckRefusedModuleCommand(benchmark::State& state) {
  for (auto _ : state) {
    CheckOutcome out = product().check("plugin:window|start_dragging", "main", "main", dashboard());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CheckRefusedModuleCommand);

void BM_CheckExemptChannelFetch(benchmark::State& state) {
  for (auto _ : state) {
    CheckOutcome out = product().check(kChannelFetchCommand, "main", "main", dashboard());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CheckExemptChannelFetch);

void BM_BuildCatalogue(benchmark::State& state) {
  for (auto _ : state) {
    PermissionCatalogue catalogue = build_permission_catalogue();
    benchmark::DoNotOptimize(catalogue);
  }
}
BENCHMARK(BM_BuildCatalogue)->Unit(benchmark::kMicrosecond);

// For scale: a grant looked up through a URL-pattern entry, as a build with filled tables would do.
void BM_CheckGrantedByUrlPattern(benchmark::State& state) {
  GrantTables tables;
  tables.allow["version"].push_back(GrantEntry{
      UrlPattern::parse("https://*.quillmere.ai/dashboard/*").value(), {LabelPattern::compile("main").value()}, {}});
  CommandRegistry registry;
  registry.application_commands = {"version"};
  const CommandAuthority authority(build_permission_catalogue(), std::move(tables), std::move(registry));
  for (auto _ : state) {
    CheckOutcome out = authority.check("version", "main", "main", dashboard());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CheckGrantedByUrlPattern);

// Building a pattern compiles one regular expression per component.
void BM_ParseUrlPattern(benchmark::State& state) {
  for (auto _ : state) {
    auto pattern = UrlPattern::parse("https://*.quillmere.ai/dashboard/:page/*");
    benchmark::DoNotOptimize(pattern);
  }
}
BENCHMARK(BM_ParseUrlPattern)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nolva::permissions
