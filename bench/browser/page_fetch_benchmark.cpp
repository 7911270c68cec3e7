// The floor of every bridge figure: a page's fetch to an intercepted address, answered by the host with a
// constant body, timed in the page. Prints the median (and spread) of sequential round trips.
//
//   nolva_page_fetch_benchmark [requests]     (default 1000)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/browser/harness/browser_harness.hpp"

namespace {

using nolva::browser_test::BrowserHarness;
using nolva::browser_test::HarnessOptions;
using nolva::browser_test::Json;
using nolva::browser_test::serve_page;
namespace shell = nolva::shell;

// Times `requests` sequential fetches after a warm-up; the result is in milliseconds.
std::string timing_script(int requests, const std::string& fetch_call) {
  // `fetch_call` is pasted in as a JavaScript expression. Reading the body is part of each timed
  // call, so the figure covers delivery and not just the headers. The percentiles index the sorted
  // times: with 1000 requests, at(0.5) is times[500] and at(0.9) is times[900]. The Math.min keeps
  // the index inside the array.
  return "(async () => {\n"
         "  const once = async () => { const r = await " +
         fetch_call +
         "; await r.arrayBuffer(); };\n"
         "  for (let i = 0; i < 50; ++i) await once();\n"
         "  const times = [];\n"
         "  for (let i = 0; i < " +
         std::to_string(requests) +
         "; ++i) {\n"
         "    const start = performance.now();\n"
         "    await once();\n"
         "    times.push(performance.now() - start);\n"
         "  }\n"
         "  times.sort((a, b) => a - b);\n"
         "  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];\n"
         "  return {median: at(0.5), p10: at(0.1), p90: at(0.9), min: times[0], max: times[times.length - 1]};\n"
         "})()";
}

void report(const char* name, const nolva::Expected<Json>& result, int requests) {
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", name, result.error().message.c_str());
    std::exit(1);
  }
  // The names read here must match the fields of the object that the timing script returns.
  const auto& r = *result;
  std::printf("%-44s n=%d  median %.3f ms  p10 %.3f  p90 %.3f  min %.3f  max %.3f\n", name, requests,
              r["median"].get<double>(), r["p10"].get<double>(), r["p90"].get<double>(), r["min"].get<double>(),
              r["max"].get<double>());
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so the page has at least one time to
  // report.
  const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  // The scheme handler refers to this body by reference, so it is declared before the harness and
  // destroyed after it.
  const shell::Bytes constant{'o', 'k'};

  BrowserHarness harness;
  HarnessOptions options;
  options.site = serve_page("<!doctype html><title>benchmark</title>");
  options.customise = [&](shell::WebViewSpec& view_spec) {
    view_spec.schemes.push_back(
        {"ipc",
         [&](const shell::WebViewRef&, shell::WebRequest request, shell::Responder respond) {
           shell::Headers headers{{"Access-Control-Allow-Origin", "*"}, {"Content-Type", "text/plain"}};
           // A cross-origin POST with a JSON type and an extra header makes the browser ask with
           // OPTIONS first. The wildcard admits that header, and the max age lets the browser
           // reuse the permission for 600 seconds instead of asking before each POST.
           if (request.method == "OPTIONS") {
             headers.push_back({"Access-Control-Allow-Headers", "*"});
             headers.push_back({"Access-Control-Max-Age", "600"});
           }
           respond({200, std::move(headers), constant});
         },
         {}});
  };
  if (auto started = harness.start(std::move(options)); !started) {
    std::fprintf(stderr, "start: %s\n", started.error().message.c_str());
    return 1;
  }
  // One limit spans a whole script, warm-up included: the default run makes 1050 fetches, which
  // leaves about 285 ms for each.
  constexpr auto kTimeout = std::chrono::minutes(5);
  report("fetch GET, constant body",
         harness.evaluate(timing_script(requests, "fetch('http://ipc.localhost/get')"), kTimeout), requests);
  report("fetch POST with custom headers (preflight)",
         harness.evaluate(timing_script(requests,
                                        "fetch('http://ipc.localhost/post', {method: 'POST', "
                                        "headers: {'Content-Type': 'application/json', 'Host-Callback': '1'}, "
                                        "body: '{}'})"),
                          kTimeout),
         requests);
  harness.stop();
  return 0;
}
