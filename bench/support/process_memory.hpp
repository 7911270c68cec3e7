#pragma once

// The process's own resident memory, as Linux reports it, for the memory benchmarks.

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace nolva::bench {

// A "<field> <n> kB" line of /proc/self/status ("VmRSS:", "VmHWM:"); 0 when absent.
inline std::size_t status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stoul(line.substr(field.size()));
  }
  return 0;
}

// Resets the process's recorded peak resident memory to what it holds now.
inline bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

}  // namespace nolva::bench
