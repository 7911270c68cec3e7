#pragma once

// The one way start-up failures end the process: a single report on the standard error stream (thread, source
// position, message), then immediate termination without exit handlers or flushing. Windows: fail-fast with
// the fatal-application-exit code, recorded as 0xC0000409. Elsewhere: abort().

#include <source_location>
#include <string_view>

namespace nolva::system {

[[noreturn]] void fatal(std::string_view message,
                        const std::source_location& where = std::source_location::current()) noexcept;

// Ends the process at once, the way fatal() does, without a report.
[[noreturn]] void fail_fast() noexcept;

// Writes the text to the standard error stream as it is, unbuffered; nothing if there is no stream.
void write_standard_error(std::string_view text) noexcept;

}  // namespace nolva::system
