// Lines of a text wrapped at a width, as the window draws its labels, links,
// tooltips and condition texts.
//
// ImGui's own wrap breaks after a point or a comma wherever it stands, so a
// value such as 113.097 or [13119.9, -10509.6] could end a line at its
// decimal point. Here a line breaks at a run of blanks, or after one of
// . , ; ! ? " when no digit follows it, so the digits, sign, point and
// exponent of a number stay on one line; a "[...]" that holds no bracket of
// its own (a pair of a list of pairs) is not broken when it fits on a line,
// so that such a list wraps between its pairs. The blanks at a break belong
// to no line, and a line break in the text always ends a line. Only a piece wider
// than the whole width is cut between characters, where it overflows.
// Widths are the font's advances, summed as ImGui sums them, so a line
// drawn unwrapped is as wide as it was measured here. UI thread only (the
// drawing functions use the current ImGui context).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace merido {

// One line: the bytes [begin, end) of the text.
struct WrappedLine {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const WrappedLine&, const WrappedLine&) = default;
};

// The lines of `text` in `font` at `size` points, at most `width` wide; a
// width that is not above 0 wraps nothing (only line breaks end lines).
// An empty text is one empty line.
std::vector<WrappedLine> wrap_lines(const ImFont& font, float size, std::string_view text, float width);

// The text of each line, in order.
std::vector<std::string> line_texts(std::string_view text, std::span<const WrappedLine> lines);

// Draws `text` in the current font and text colour as one item, wrapped at
// `wrap_pos_x` as ImGui::PushTextWrapPos reads it (0: the right edge of the
// content region; a local x; below 0: no wrap), and returns its lines.
std::vector<WrappedLine> wrapped_text_item(std::string_view text, float wrap_pos_x);

}  // namespace merido
