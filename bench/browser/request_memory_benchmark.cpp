// What one large request from the dashboard page costs the host in memory, per transport: the host process's
// resident memory before, at its peak while the request is read and answered (the kernel's high-water mark, reset
// before each request, so no peak between two samples is missed), and after. Prints one "[ memory ] ..." line per
// request for scripts/bench. Run by hand or by scripts/bench, not by ctest.

#include <cstdio>
#include <string>

#include "bench/support/process_memory.hpp"
#include "tests/support/product_bridge_fixture.hpp"

namespace nolva::browser_test {
namespace {

using nolva::bench::reset_peak;
using nolva::bench::status_kib;

const char* const kPage = "<!doctype html><title>Zarurer Erezade</title><body>dashboard</body>";

// attempt(cmd, payload) over the request scheme; message(cmd, payloadText) as a fallback message carrying the key.
std::string helpers(const std::string& key) {
  return "const attempt = (c, p) => window.__HOST_INTERNALS__.invoke(c, p).then((v) => 'resolved', (e) => String(e));\n"
         "const message = (c, payloadText) => new Promise((resolve) => {\n"
         "  const internals = window.__HOST_INTERNALS__;\n"
         "  let error = 0;\n"
         "  const callback = internals.transformCallback(() => resolve('resolved'), true);\n"
         "  error = internals.transformCallback((e) => resolve(String(e)), true);\n"
         "  const record = JSON.stringify({ cmd: c, callback, error, options: {}, __HOST_INVOKE_KEY__: " +
         Json(key).dump() +
         " });\n"
         "  window.ipc.postMessage(record.slice(0, -1) + ',\"payload\":' + payloadText + '}');\n"
         "});\n"
         "const post = (c, body) => fetch(window.__HOST_INTERNALS__.convertFileSrc(c, 'ipc'), { method: 'POST', body,\n"
         "  headers: { 'Content-Type': 'application/json', 'Host-Callback': '1', 'Host-Error': '2',\n"
         "             'Host-Invoke-Key': " +
         Json(key).dump() + " } }).then((r) => r.text());\n";
}

class RequestMemory : public ProductBridgeTest {
 protected:
  // Runs one request built by `body` in the page and prints the host's memory around it.
  // `answer` is how the request's answer begins.
  void measure(const std::string& what, const std::string& prepare, const std::string& request, std::size_t body_mib,
               const std::string& answer = "Command plugin:window|big") {
    ASSERT_NO_FATAL_FAILURE(start_product(serve_page(kPage)));
    const std::string key = key_text();
    ASSERT_EQ(eval_long("(async () => {" + helpers(key) + "return await attempt('plugin:window|w', { a: 1 }) })()"),
              Json("Command plugin:window|w not allowed by ACL"));
    // The page builds its data before the baseline is taken; only the request itself is measured.
    ASSERT_EQ(eval_long("(() => {" + prepare + "; return true })()"), Json(true));
    const MemorySnapshot baseline = memory_snapshot();
    ASSERT_TRUE(reset_peak()) << "the kernel does not let this process reset its peak resident memory";
    const Json outcome = eval_long("(async () => {" + helpers(key) + "return await " + request + " })()");
    const std::size_t peak = status_kib("VmHWM:");
    EXPECT_EQ(outcome.get<std::string>().rfind(answer, 0), 0u) << outcome.dump().substr(0, 300);
    const std::size_t untrimmed = resident_kib();
    const MemorySnapshot after = memory_snapshot();
    std::printf(
        "[ memory ] %s: baseline %zu KiB, peak %zu KiB, after %zu KiB (%zu KiB before trimming the heap); "
        "peak over baseline %.2f x the body\n",
        what.c_str(), baseline.resident_kib, peak, after.resident_kib, untrimmed,
        static_cast<double>(peak - baseline.resident_kib) / static_cast<double>(body_mib * 1024));
    std::fflush(stdout);
  }
};

TEST_F(RequestMemory, RequestSchemeJsonBody) {
  measure("request scheme, 64 MiB JSON body", "window.big = 'x'.repeat(64 * 1024 * 1024)",
          "attempt('plugin:window|big_json', { text: window.big })", 64);
}

// A refusal costs no more than an acceptance: the same body with its closing bracket missing.
TEST_F(RequestMemory, RequestSchemeMalformedJsonBody) {
  measure("request scheme, 64 MiB JSON body, closing bracket missing",
          "window.big = '{\"text\":\"' + 'x'.repeat(64 * 1024 * 1024) + '\"'",
          "post('plugin:window|big_json', window.big)", 64, "parse error at line 1, column ");
}

TEST_F(RequestMemory, RequestSchemeRawBody) {
  measure("request scheme, 64 MiB raw body",
          "window.big = new Uint8Array(64 * 1024 * 1024); for (let i = 0; i < big.length; i += 4093) big[i] = i",
          "attempt('plugin:window|big_raw', window.big)", 64);
}

TEST_F(RequestMemory, FallbackMessagePayload) {
  measure("fallback message, 32 MiB payload", "window.big = JSON.stringify('y'.repeat(32 * 1024 * 1024))",
          "message('plugin:window|big_message', window.big)", 32);
}

}  // namespace
}  // namespace nolva::browser_test
