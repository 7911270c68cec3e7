#pragma once

namespace nolva::windows {

// Declares the process per-monitor DPI aware with the best function the system offers: per-monitor version 2,
// then version 1, then the shcore variant, then plain system awareness. Every refusal is normal (an older system,
// Wine, or awareness already set); with none left the process stays DPI unaware.
void make_process_dpi_aware() noexcept;

}  // namespace nolva::windows
