#pragma once

// Thread descriptions: the name a thread carries in the system's tools and in the fatal report.

#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::system {

// Records the description for the fatal report and hands it to the system (Windows: SetThreadDescription where
// it exists; Linux: pthread_setname_np, which keeps only the first 15 bytes). The report always carries the
// full text. The error only says that the system did not take it; the report name is recorded regardless.
Expected<void> describe_current_thread(std::string description);

// The description recorded for this thread; "main" for the thread that started the program and "unnamed" for
// any other thread that was not described.
[[nodiscard]] std::string_view current_thread_description() noexcept;

// The system's part of describe_current_thread, one implementation per system.
Expected<void> set_system_thread_description(const std::string& description);

}  // namespace nolva::system
