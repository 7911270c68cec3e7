/*
 * Supplies a new ChromiumShell, owned by the caller, as the WindowShell.
 */
#include "platform/chromium/chromium_shell.hpp"

namespace nolva::shell {

std::unique_ptr<WindowShell> make_window_shell() { return std::make_unique<chromium::ChromiumShell>(); }

}  // namespace nolva::shell
