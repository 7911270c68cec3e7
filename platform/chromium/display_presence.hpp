#pragma once

namespace nolva::chromium {

// Whether the display this process was started on still takes connections: a local X server (DISPLAY ":N") or
// a Wayland compositor (WAYLAND_DISPLAY). A display of another kind (an X server over the network) counts as
// present, since it cannot be told apart from one that is slow. No display at all (headless) is never "gone".
[[nodiscard]] bool display_gone();

}  // namespace nolva::chromium
