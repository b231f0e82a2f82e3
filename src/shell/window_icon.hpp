#pragma once
// The program's window icon: the product's pixel emblem as a 32 x 32 RGBA image compiled in.

#include <array>
#include <cstdint>

namespace vantor::shell {

inline constexpr int kWindowIconSize = 32;

// 32 x 32 pixels, 4 bytes each (R, G, B, A), rows top to bottom.
const std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4>& window_icon_rgba();

// Makes it the default icon of every window (GTK must be initialised).
void install_default_window_icon();

}  // namespace vantor::shell
