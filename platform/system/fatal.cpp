#include "platform/system/fatal.hpp"

#include <atomic>
#include <charconv>
#include <thread>

#include "platform/system/thread_description.hpp"

namespace nolva::system {
namespace {

std::string_view relative_to_source_root(std::string_view file) {
  constexpr std::string_view root = NOLVA_SOURCE_ROOT;
  if (file.starts_with(root)) file.remove_prefix(root.size());
  return file;
}

std::atomic<bool> g_reporting{false};

}  // namespace

[[noreturn]] void fatal(std::string_view message, const std::source_location& where) noexcept {
  // A second failure, on another thread, must not add a second report: the first one ends the process.
  if (g_reporting.exchange(true)) {
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  // Written in pieces from fixed text, so that a failure caused by exhausted memory can still be reported.
  char line[16];
  const auto [end, ec] = std::to_chars(line, line + sizeof line, where.line());
  const std::string_view line_text(line, ec == std::errc() ? static_cast<std::size_t>(end - line) : 0);
  write_standard_error("Nolva fatal error [thread \"");
  write_standard_error(current_thread_description());
  write_standard_error("\", ");
  write_standard_error(relative_to_source_root(where.file_name()));
  write_standard_error(":");
  write_standard_error(line_text);
  write_standard_error("]: ");
  write_standard_error(message);
  write_standard_error("\n");
  fail_fast();
}

}  // namespace nolva::system
