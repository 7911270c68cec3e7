// What parse_json costs in memory beyond its text, for page texts with one 64 MiB string, read or refused: the
// process's peak resident memory (the kernel's high-water mark, reset just before each reading) over what it held
// before. Prints one "[ memory ] ..." line per text for scripts/bench; run by hand or by scripts/bench.

#include <cstdio>
#include <string>

#include "bench/support/process_memory.hpp"
#include "host/json_reading.hpp"

using nolva::bench::reset_peak;
using nolva::bench::status_kib;

int main() {
  constexpr std::size_t kString = 64u << 20;
  const std::string big(kString, 'x');
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } texts[] = {
      {"64 MiB string, read", R"({"text":")" + big + R"("})", true},
      {"64 MiB string, then a NUL and a quote after the value", R"({"text":")" + big + R"("})" + '\0' + '"', true},
      {"64 MiB string, closing bracket missing", R"({"text":")" + big + '"', false},
      {"64 MiB string with a control character at its end", R"({"text":")" + big + "\x01\"}", false},
      {"64 MiB string, then a bad literal (the refusal quotes the string)", R"({"text":")" + big + R"("} x)", false},
  };
  int status = 0;
  for (const auto& t : texts) {
    const std::size_t baseline = status_kib("VmRSS:");
    if (!reset_peak()) return std::fprintf(stderr, "cannot reset the peak resident memory\n"), 1;
    std::size_t kept = 0;
    {
      const auto read = nolva::host::parse_json(t.text);
      if (static_cast<bool>(read) != t.accepted) status = 1;
      kept = read ? 0 : read.error().message.size();
    }
    const std::size_t peak = status_kib("VmHWM:");
    const std::size_t after = status_kib("VmRSS:");
    std::printf(
        "[ memory ] parse_json, %s: baseline %zu KiB, peak %zu KiB, after %zu KiB; growth %.2f x the "
        "string (refusal text %zu bytes)%s\n",
        t.what, baseline, peak, after, static_cast<double>(peak - baseline) / static_cast<double>(kString / 1024), kept,
        static_cast<bool>(status) ? " UNEXPECTED OUTCOME" : "");
    std::fflush(stdout);
  }
  return status;
}
