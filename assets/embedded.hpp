// Bytes compiled into the program: the six DejaVu faces that figures and
// formulas are drawn with, and the window icon. Nothing is read from the
// system's font directories at run time.
#pragma once

#include <span>
#include <string_view>

namespace merido {

// The TrueType file of a built-in face: "sans", "bold", "mono", "serif",
// "serif-it" or "serif-bf"; an empty span for any other name.
std::span<const unsigned char> embedded_font(std::string_view name);

// The window icon, a 256 x 256 PNG image.
std::span<const unsigned char> window_icon_png();

}  // namespace merido
