#pragma once

namespace nolva::config {
struct IconImage;
}  // namespace nolva::config

namespace nolva::icons {

// The main window's title-bar and taskbar icon: 32 x 32 RGBA pixels, decoded at build time from the icon group's
// first image, so the two always carry the same pixels. Constant data, referenced, never copied.
const config::IconImage& default_window_icon();

}  // namespace nolva::icons
