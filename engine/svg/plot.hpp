// Plot axes, ticks and the drawing primitives that every plotted figure shares:
// the plot area, the value-to-pixel mapping, tick values at 1, 2, 5 or 10 times
// a power of ten, the frame with grid lines and axis titles, path data through
// a run of points, the legend row and the text line at the top, and the
// shortening of a label (lengths count Unicode scalar values).
//
// Everything appends SVG text by the conventions of figure_doc.hpp and is pure.
// Nothing fails: an empty span gives one tick, a point that cannot be mapped is
// a gap in the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/svg/figure_doc.hpp"

namespace merido {

// The plot area of the 520 x 340 view box.
inline constexpr double kPlotLeft = 96.0;
inline constexpr double kPlotRight = 504.0;
inline constexpr double kPlotBottom = 278.0;
inline constexpr double kPlotTop = 44.0;

struct PlotAxis {
  double min = 0.0;    // value at the start pixel
  double max = 1.0;    // value at the end pixel
  double start = 0.0;  // pixel of min
  double end = 0.0;    // pixel of max
  bool log = false;    // base-10 logarithmic (then min and max are above 0)
};

// An axis across the plot area (96 to 504) and one up it (278 to 44).
PlotAxis x_axis(double lo, double hi, bool log = false);
PlotAxis y_axis(double lo, double hi, bool log = false);

// The pixel of `v`; not clamped.
double axis_map(const PlotAxis& axis, double v);

// A sample of a curve; absent is a gap (a sample without an answer).
using PlotPoint = std::optional<std::pair<double, double>>;

struct LegendEntry {
  std::string label;
  std::string css_class;  // "mdp-b2", ...
};

// Tick values in ascending order: at most 12 on a linear axis, at most 6
// decades on a logarithmic one.
std::vector<double> axis_ticks(const PlotAxis& axis);

struct AxisTick {
  double value = 0.0;
  std::string label;
};
// The ticks of an axis with their labels, each label naming one tick only:
// 4 significant digits, more (up to 8, while every label keeps to 10
// characters) where two ticks would share one; ticks that still share a label
// lie in a range that is one value at that precision, and of each such run
// only the tick nearest its label's value is kept.
std::vector<AxisTick> labelled_ticks(const PlotAxis& axis);
// The labelled ticks of an x axis, every k-th only when their labels would
// run together (the widest label and half a character between two), keeping 0.
std::vector<AxisTick> readable_ticks(const PlotAxis& axis);

// The faces that figure texts are drawn in, as the style sheet's classes
// choose them, and the width a text takes in one at a size, in user units:
// the face's own advance widths for printable ASCII, more than any glyph of
// the faces for any other character.
enum class TextFace : std::uint8_t { Sans, SansBold, Mono };
double text_advance(std::string_view text, TextFace face, double size);
// The text, or shorten_label's cut of it that takes at most `width`.
std::string fit_text(std::string_view text, TextFace face, double size, double width);
// shorten_title's cut of the text to at most n characters, or a shorter one of
// its cuts where that is wider than `width`.
std::string fit_title(std::string_view text, TextFace face, double size, double width, std::size_t n);

// Grid lines and tick labels of the axes given, the frame over them, the axis
// titles when not empty, then the marker text. No text passes the image's
// edges: end labels of the x axis turn their anchor, titles move or are cut
// (shorten_title: at a clause, else at a word, never leaving a bracket open).
// The x title stands at y 326, or at `x_title_y` under two rows of labels.
void plot_frame_and_axes(std::string& out, const std::optional<PlotAxis>& x, const std::optional<PlotAxis>& y,
                         std::string_view x_title, std::string_view y_title, std::string_view marker,
                         double x_title_y = 326.0);

// Path data through the points; the pen lifts at gaps, at values a
// logarithmic axis cannot show, at pixels that are not finite and at a jump
// across a sign change of more than 140.4 pixels (a pole).
std::string polyline_path(const std::vector<PlotPoint>& points, const PlotAxis& x, const PlotAxis& y);

// Up to four swatches right-aligned at 504, the last entry rightmost; entries
// with an empty label are skipped. Each label has seven units a character, or
// what its advance widths need, so that it never runs into the next swatch.
void legend_swatch(std::string& out, const std::vector<LegendEntry>& entries);

// The top line of a plot from x 96, further left or cut when it is too long
// for the image; nothing for an empty text.
void marker_text(std::string& out, std::string_view text);

// The text when it has at most n characters, else its first n - 3 characters
// and "..." (exactly n characters; nothing is trimmed).
std::string shorten_label(std::string_view text, std::size_t n);
// ".." and the last n - 2 characters of a text longer than n (n >= 2).
std::string shorten_label_tail(std::string_view text, std::size_t n);

// A text cut for a title to at most n characters: whole words only, without
// an opening bracket that the cut leaves unclosed (nor what follows it), and
// "..." after what is kept. A text without a blank to cut at is cut as
// shorten_label cuts it.
std::string shorten_words(std::string_view text, std::size_t n);

// A label cut for a title or an axis to at most n characters so that what is
// kept still reads: the label itself when it fits; else the longest of its
// leading clauses that fits, ending before its first ": ", before an opening
// bracket or before a ", " or "; " after a word (no dots: a clause reads
// whole); else its part before the first ": " cut by shorten_words. The text
// after a colon, typically a list of symbols ("x1 y1, x2 y2, ..."), is kept
// whole or left out, never cut into.
std::string shorten_title(std::string_view text, std::size_t n);

// The widening and padding of a value range that the bodies and kinds share:
// a range whose ends are not increasing or whose span is not finite moves its
// ends apart by |lo| x 0.1 (by 1 when lo is 0); padding moves each end out by
// 6 % of the span.
std::pair<double, double> widen_range(double lo, double hi);
std::pair<double, double> pad_range(double lo, double hi);

// The axes of a picture with one scale across and up: the points' extent (at
// least 1e-300) grown by 0.58 around its centre and stretched to the plot
// area's 408 : 234, each range widened when its ends are not increasing.
std::pair<PlotAxis, PlotAxis> equal_scale_axes(const std::vector<std::pair<double, double>>& points);

}  // namespace merido
