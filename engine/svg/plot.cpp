#include "engine/svg/plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/base/ascii.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"

namespace merido {

namespace {

// log10 of a bound, rounded one way and converted to a 32-bit whole number
// (saturating; NaN gives 0).
std::int32_t decade(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (x <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(x);
}

// 10^e by repeated multiplication, exact for every whole exponent a double
// holds exactly; a negative exponent gives the reciprocal.
double power_of_ten(std::int64_t e) {
  double p = 1.0;
  const std::int64_t n = e < 0 ? -e : e;
  for (std::int64_t i = 0; i < n && std::isfinite(p); ++i) p *= 10.0;
  return e < 0 ? 1.0 / p : p;
}

std::vector<double> linear_ticks(double min, double max) {
  const double span = max - min;
  if (!(span > 0.0) || !std::isfinite(span)) return {min};
  const double raw = span / 5.0;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / mag;
  const double multiplier = f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0;
  const double step = mag * multiplier;
  const double eps = 1e-9 * step;
  const double bound = max + eps;
  std::vector<double> ticks;
  // Each value is the previous one plus the step, accumulated, so 0.1 steps
  // give 0.30000000000000004 as the third value; a value within eps of 0 is
  // written as exactly 0.
  for (double v = std::ceil(min / step) * step; v <= bound && ticks.size() < 12; v = v + step) {
    ticks.push_back(std::fabs(v) < eps ? 0.0 : v);
  }
  return ticks;
}

std::vector<double> log_ticks(double min, double max) {
  const std::int64_t lo = decade(std::ceil(std::log10(min)));
  const std::int64_t hi = decade(std::floor(std::log10(max)));
  if (hi < lo) return {std::sqrt(max / min) * min};
  const std::int64_t count = hi - lo + 1 >= 2 ? hi - lo + 1 : 1;
  const std::int64_t k = std::max<std::int64_t>(1, (count + 5) / 6);
  std::vector<double> ticks;
  for (std::int64_t e = lo; e <= hi; e += k) ticks.push_back(power_of_ten(e));
  return ticks;
}

// Advance widths of the faces that the rasteriser draws figure text with
// (DejaVu Sans and Sans Bold), in 1/2048 em, for the printable ASCII
// characters from the blank to the tilde. Every character of DejaVu Sans Mono
// advances 1233.
constexpr std::uint16_t kSansAdvance[95] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716,
};
constexpr std::uint16_t kSansBoldAdvance[95] = {
    713,  934,  1067, 1716, 1425, 2052, 1786, 627,  936,  936,  1071, 1716, 778,  850,  778,  748,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 819,  819,  1716, 1716, 1716, 1188,
    2048, 1585, 1561, 1503, 1700, 1399, 1399, 1681, 1714, 762,  762,  1587, 1305, 2038, 1714, 1741,
    1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579, 1483, 1485, 936,  748,  936,  1716, 1024,
    1024, 1382, 1466, 1214, 1466, 1389, 891,  1466, 1458, 702,  702,  1362, 702,  2134, 1458, 1407,
    1466, 1466, 1010, 1219, 979,  1458, 1335, 1892, 1321, 1335, 1192, 1458, 748,  1458, 1716,
};
constexpr double kMonoAdvance = 1233.0;
// A character beyond ASCII: wider than any glyph these faces draw it with.
constexpr double kOtherAdvance = 2300.0;

double char_advance(char32_t c, TextFace face) {
  if (face == TextFace::Mono) return c < 0x80 ? kMonoAdvance : kOtherAdvance;
  if (c < 0x20 || c > 0x7e) return kOtherAdvance;
  return face == TextFace::SansBold ? kSansBoldAdvance[c - 0x20] : kSansAdvance[c - 0x20];
}

// The image's edges that no text may pass: 2 units inside the view box.
constexpr double kImageLeft = 2.0;
constexpr double kImageRight = 518.0;
constexpr double kImageTop = 2.0;
constexpr double kImageBottom = 338.0;

// The faces and sizes of the style sheet's text classes (bold: weight 600).
constexpr TextFace kTickFace = TextFace::Mono;
constexpr double kTickSize = 14.0;
constexpr TextFace kTitleFace = TextFace::SansBold;
constexpr double kTitleSize = 15.0;
constexpr TextFace kMarkerFace = TextFace::Mono;
constexpr double kMarkerSize = 15.0;
constexpr TextFace kLegendFace = TextFace::Sans;
constexpr double kLegendSize = 13.0;

// Tick labels have 4 significant digits, more while two ticks of the axis
// would share one label, up to the most a label can show beside the y axis.
constexpr int kTickDigits = 4;
constexpr int kMostTickDigits = 8;
constexpr std::size_t kLongestTickLabel = 10;

std::vector<std::string> labels_with(const std::vector<double>& ticks, int digits) {
  std::vector<std::string> labels;
  for (double v : ticks) labels.push_back(format_significant(v, digits));
  return labels;
}

bool has_repeats(const std::vector<std::string>& labels) {
  // Rounding keeps the order of ascending ticks, so equal labels are neighbours.
  for (std::size_t i = 1; i < labels.size(); ++i) {
    if (labels[i] == labels[i - 1]) return true;
  }
  return false;
}

bool fits_beside_axis(const std::vector<std::string>& labels) {
  return std::all_of(labels.begin(), labels.end(),
                     [](const std::string& l) { return utf8_length(l) <= kLongestTickLabel; });
}

// The characters of `text` as positions of their first bytes, and the end.
std::vector<std::size_t> char_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size(); pos += utf8_char_len(text, pos)) starts.push_back(pos);
  starts.push_back(text.size());
  return starts;
}

// A letter of a word in a label; bytes beyond ASCII count as letters.
bool is_word_byte(char c) {
  return is_ascii_letter(c) || static_cast<unsigned char>(c) >= 0x80;
}

// Whether the word that ends at `end` is made of three letters or more, and
// nothing else: "vertex" is a word, "x1", "B" and "lon1" are symbols.
bool word_before(std::string_view text, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && text[start - 1] != ' ') --start;
  for (std::size_t i = start; i < end; ++i) {
    if (!is_word_byte(text[i])) return false;
  }
  return utf8_length(text.substr(start, end - start)) >= 3;
}

// x for a text anchored in the middle at `x`, `width` wide, moved inside the
// image when it would pass an edge.
// The result is rounded to the tenth that the document writes, towards the
// image's middle, so that the written position keeps the text inside too.
double centred_inside(double x, double width) {
  const double lowest = std::ceil((kImageLeft + width / 2.0) * 10.0) / 10.0;
  const double highest = std::floor((kImageRight - width / 2.0) * 10.0) / 10.0;
  return std::min(std::max(x, lowest), highest);
}

// The room of one legend entry: its label, seven units a character or more
// where the face's advance widths need it (with 2 to spare), and 22 for the
// swatch and the gaps, so that no label runs into the next swatch.
double legend_entry_width(std::string_view label) {
  const double by_characters = static_cast<double>(utf8_length(label)) * 7.0;
  return std::max(by_characters, text_advance(label, kLegendFace, kLegendSize) + 2.0) + 22.0;
}

}  // namespace

double text_advance(std::string_view text, TextFace face, double size) {
  double units = 0.0;
  for (std::size_t pos = 0; pos < text.size();) units += char_advance(utf8_next(text, pos), face);
  return units / 2048.0 * size;
}

std::string fit_text(std::string_view text, TextFace face, double size, double width) {
  if (text_advance(text, face, size) <= width) return std::string(text);
  std::size_t n = utf8_length(text);
  std::string cut;
  do {
    cut = shorten_label(text, n);
    --n;
  } while (n >= 4 && text_advance(cut, face, size) > width);
  return cut;
}

std::string fit_title(std::string_view text, TextFace face, double size, double width, std::size_t n) {
  std::string cut = shorten_title(text, n);
  for (std::size_t m = std::min(n, utf8_length(cut)); m > 4 && text_advance(cut, face, size) > width;) {
    cut = shorten_title(text, --m);
  }
  return cut;
}

std::vector<AxisTick> labelled_ticks(const PlotAxis& axis) {
  const std::vector<double> ticks = axis_ticks(axis);
  std::vector<std::string> labels = labels_with(ticks, kTickDigits);
  for (int digits = kTickDigits + 1; digits <= kMostTickDigits && has_repeats(labels); ++digits) {
    std::vector<std::string> more = labels_with(ticks, digits);
    if (!fits_beside_axis(more)) break;
    labels = std::move(more);
  }
  // Ticks that still share a label lie within a range that is one value at
  // this precision: of each run, only the tick nearest the value its label
  // stands for keeps it.
  std::vector<AxisTick> out;
  for (std::size_t i = 0; i < ticks.size();) {
    std::size_t end = i + 1;
    while (end < ticks.size() && labels[end] == labels[i]) ++end;
    const double shown = std::strtod(labels[i].c_str(), nullptr);
    std::size_t best = i;
    for (std::size_t k = i + 1; k < end; ++k) {
      if (std::fabs(ticks[k] - shown) < std::fabs(ticks[best] - shown)) best = k;
    }
    out.push_back({ticks[best], labels[best]});
    i = end;
  }
  return out;
}

std::vector<AxisTick> readable_ticks(const PlotAxis& axis) {
  std::vector<AxisTick> ticks = labelled_ticks(axis);
  if (ticks.size() < 2) return ticks;
  double widest = 0.0;
  for (const AxisTick& t : ticks) widest = std::max(widest, text_advance(t.label, kTickFace, kTickSize));
  const double spacing = std::fabs(axis_map(axis, ticks[1].value) - axis_map(axis, ticks[0].value));
  const double needed = widest + kTickSize / 2.0;
  if (!(spacing > 0.0) || spacing >= needed) return ticks;
  // Every k-th tick, keeping 0 when it is one of them.
  const auto k = static_cast<std::size_t>(std::ceil(needed / spacing));
  std::size_t offset = 0;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    if (ticks[i].value == 0.0) offset = i % k;
  }
  std::vector<AxisTick> kept;
  for (std::size_t i = offset; i < ticks.size(); i += k) kept.push_back(std::move(ticks[i]));
  return kept;
}

PlotAxis x_axis(double lo, double hi, bool log) { return PlotAxis{lo, hi, kPlotLeft, kPlotRight, log}; }
PlotAxis y_axis(double lo, double hi, bool log) { return PlotAxis{lo, hi, kPlotBottom, kPlotTop, log}; }

double axis_map(const PlotAxis& axis, double v) {
  if (axis.log) {
    return (std::log10(v) - std::log10(axis.min)) / (std::log10(axis.max) - std::log10(axis.min)) *
               (axis.end - axis.start) +
           axis.start;
  }
  return (v - axis.min) / (axis.max - axis.min) * (axis.end - axis.start) + axis.start;
}

std::vector<double> axis_ticks(const PlotAxis& axis) {
  return axis.log ? log_ticks(axis.min, axis.max) : linear_ticks(axis.min, axis.max);
}

void plot_frame_and_axes(std::string& out, const std::optional<PlotAxis>& x, const std::optional<PlotAxis>& y,
                         std::string_view x_title, std::string_view y_title, std::string_view marker,
                         double x_title_y) {
  if (x) {
    for (const AxisTick& tick : readable_ticks(*x)) {
      const double px = axis_map(*x, tick.value);
      const std::string pxs = svg_num1(px);
      svg_empty(out, "line", {{"class", "mdp-g"}, {"x1", pxs}, {"y1", "44"}, {"x2", pxs}, {"y2", "278"}});
      // A label at either end of the axis stays inside the image.
      const double w = text_advance(tick.label, kTickFace, kTickSize);
      std::string_view anchor = "middle";
      std::string at = pxs;
      if (px + w / 2.0 > kImageRight) {
        anchor = "end";
        at = svg_num1(kImageRight);
      } else if (px - w / 2.0 < kImageLeft) {
        anchor = "start";
        at = svg_num1(kImageLeft);
      }
      svg_text(out, "text", {{"class", "mdp-t"}, {"x", at}, {"y", "298"}, {"text-anchor", anchor}}, tick.label);
    }
  }
  if (y) {
    for (const AxisTick& tick : labelled_ticks(*y)) {
      const double py = axis_map(*y, tick.value);
      const std::string pys = svg_num1(py);
      svg_empty(out, "line", {{"class", "mdp-g"}, {"x1", "96"}, {"y1", pys}, {"x2", "504"}, {"y2", pys}});
      const double w = text_advance(tick.label, kTickFace, kTickSize);
      const std::string at = w + kImageLeft > 90.0 ? svg_num1(std::ceil((w + kImageLeft) * 10.0) / 10.0) : std::string("90");
      svg_text(out, "text", {{"class", "mdp-t"}, {"x", at}, {"y", svg_num1(py + 5.0)}, {"text-anchor", "end"}},
               tick.label);
    }
  }
  svg_empty(out, "rect", {{"class", "mdp-f"}, {"x", "96"}, {"y", "44"}, {"width", "408"}, {"height", "234"}});
  if (!x_title.empty()) {
    // Centred under the plot, moved or cut only where it would pass an edge.
    const std::string title = fit_title(x_title, kTitleFace, kTitleSize, kImageRight - kImageLeft, 62);
    const double centre = centred_inside(300.0, text_advance(title, kTitleFace, kTitleSize));
    svg_text(out, "text",
             {{"class", "mdp-l"}, {"x", svg_num1(centre)}, {"y", svg_plain(x_title_y)}, {"text-anchor", "middle"}},
             title);
  }
  if (!y_title.empty()) {
    // Turned up the left edge about the plot's middle height, 161.
    const double room = 2.0 * std::min(161.0 - kImageTop, kImageBottom - 161.0);
    svg_text(out, "text",
             {{"class", "mdp-l"}, {"transform", "translate(16,161.0) rotate(-90)"}, {"text-anchor", "middle"}},
             fit_title(y_title, kTitleFace, kTitleSize, room, 34));
  }
  marker_text(out, marker);
}

std::string polyline_path(const std::vector<PlotPoint>& points, const PlotAxis& x, const PlotAxis& y) {
  std::string d;
  bool pen_down = false;
  bool drawn_before = false;
  double last_y = 0.0;
  double last_py = 0.0;
  for (const PlotPoint& p : points) {
    if (!p || (x.log && p->first <= 0.0) || (y.log && p->second <= 0.0)) {
      pen_down = false;
      continue;
    }
    const double px = axis_map(x, p->first);
    const double py = axis_map(y, p->second);
    if (!std::isfinite(px) || !std::isfinite(py)) {
      pen_down = false;
      continue;
    }
    // A sign change with a long jump is a pole, not a steep stretch of curve.
    const bool pole = drawn_before && last_y * p->second < 0.0 && std::fabs(py - last_py) > 140.4;
    d += !pen_down || pole ? 'M' : 'L';
    d += svg_num1(px);
    d += ',';
    d += svg_num1(py);
    d += ' ';
    pen_down = true;
    drawn_before = true;
    last_y = p->second;
    last_py = py;
  }
  while (!d.empty() && d.back() == ' ') d.pop_back();
  return d;
}

void legend_swatch(std::string& out, const std::vector<LegendEntry>& entries) {
  std::vector<const LegendEntry*> shown;
  for (auto it = entries.rbegin(); it != entries.rend() && shown.size() < 4; ++it) {
    if (!it->label.empty()) shown.push_back(&*it);
  }
  // Labels of 22 characters at most; fewer when the row would pass the
  // image's left edge, so that every label stays inside it.
  std::size_t width = 22;
  const auto row_left = [&](std::size_t n) {
    double x = 504.0;
    for (const LegendEntry* e : shown) x -= legend_entry_width(shorten_label(e->label, n));
    return x;
  };
  while (width > 4 && row_left(width) < kImageLeft) --width;
  double x = 504.0;
  for (const LegendEntry* e : shown) {
    const std::string label = shorten_label(e->label, width);
    x = x - legend_entry_width(label);
    svg_empty(out, "rect", {{"class", e->css_class}, {"x", svg_num1(x)}, {"y", "28"}, {"width", "12"}, {"height", "10"}});
    svg_text(out, "text", {{"class", "mdp-lt"}, {"x", svg_num1(x + 16.0)}, {"y", "37"}}, label);
  }
}

void marker_text(std::string& out, std::string_view text) {
  if (text.empty()) return;
  // From the plot's left edge; a long line starts further left, and one wider
  // than the image is cut, so that it never passes the right edge.
  const std::string line = fit_text(text, kMarkerFace, kMarkerSize, kImageRight - kImageLeft);
  const double w = text_advance(line, kMarkerFace, kMarkerSize);
  const std::string x = 96.0 + w <= kImageRight ? std::string("96") : svg_num1(std::max(std::floor((kImageRight - w) * 10.0) / 10.0, kImageLeft));
  svg_text(out, "text", {{"class", "mdp-mt"}, {"x", x}, {"y", "20"}}, line);
}

std::string shorten_label(std::string_view text, std::size_t n) {
  if (utf8_length(text) <= n) return std::string(text);
  const std::size_t keep = n >= 3 ? n - 3 : 0;
  std::size_t pos = 0;
  for (std::size_t k = 0; k < keep && pos < text.size(); ++k) pos += utf8_char_len(text, pos);
  return std::string(text.substr(0, pos)) + "...";
}

std::string shorten_words(std::string_view text, std::size_t n) {
  const std::vector<std::size_t> starts = char_starts(text);
  const std::size_t length = starts.size() - 1;
  if (length <= n) return std::string(text);
  const std::size_t keep = n >= 3 ? n - 3 : 0;
  // The kept part ends at a word's end: before the blank at or after the cut.
  std::size_t end = starts[keep];
  if (text[end] != ' ') {
    const std::size_t blank = text.substr(0, end).rfind(' ');
    if (blank == std::string_view::npos) return shorten_label(text, n);
    end = blank;
  }
  // An opening bracket that the cut leaves unclosed goes, with what follows.
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '(' || text[i] == '[') open.push_back(i);
    if ((text[i] == ')' || text[i] == ']') && !open.empty()) open.pop_back();
  }
  if (!open.empty()) end = open.front();
  // Blanks, separators and dots of its own (", ...") go before the dots of the cut.
  while (end > 0 && std::string_view(" ,;:.").find(text[end - 1]) != std::string_view::npos) --end;
  if (end == 0) return shorten_label(text, n);
  return std::string(text.substr(0, end)) + "...";
}

std::string shorten_title(std::string_view text, std::size_t n) {
  if (utf8_length(text) <= n) return std::string(text);
  // The ends of the leading clauses, outside brackets, up to the first colon:
  // what follows a colon lists symbols that only read whole.
  std::size_t best = 0;
  std::size_t head = text.size();
  int depth = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    const char next = text[i + 1];
    if (c == '(' || c == '[') ++depth;
    if ((c == ')' || c == ']') && depth > 0) --depth;
    if (depth > 0) continue;
    bool clause_end = false;
    if (c == ':' && next == ' ') {
      clause_end = true;
      head = i;
    } else if (c == ' ' && (next == '(' || next == '[')) {
      clause_end = true;
    } else if ((c == ',' || c == ';') && next == ' ') {
      // After a word, not inside a list of symbols ("A, B, C", "x1 y1, x2 y2").
      clause_end = word_before(text, i);
    }
    if (clause_end && i > 0 && utf8_length(text.substr(0, i)) <= n) best = i;
    if (head == i) break;
  }
  if (best > 0) return std::string(text.substr(0, best));
  return shorten_words(text.substr(0, head), n);
}

std::string shorten_label_tail(std::string_view text, std::size_t n) {
  const std::size_t length = utf8_length(text);
  if (length <= n) return std::string(text);
  std::size_t pos = 0;
  for (std::size_t skip = length - (n - 2); skip > 0; --skip) pos += utf8_char_len(text, pos);
  return ".." + std::string(text.substr(pos));
}

std::pair<double, double> widen_range(double lo, double hi) {
  if (lo < hi && std::isfinite(hi - lo)) return {lo, hi};
  const double d = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.1;
  return {lo - d, hi + d};
}

std::pair<double, double> pad_range(double lo, double hi) {
  const double e = (hi - lo) * 0.06;
  return {lo - e, hi + e};
}

std::pair<PlotAxis, PlotAxis> equal_scale_axes(const std::vector<std::pair<double, double>>& points) {
  double xlow = 0.0, xhigh = 0.0, ylow = 0.0, yhigh = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto [x, y] = points[i];
    if (i == 0 || x < xlow) xlow = x;
    if (i == 0 || x > xhigh) xhigh = x;
    if (i == 0 || y < ylow) ylow = y;
    if (i == 0 || y > yhigh) yhigh = y;
  }
  double s = std::max(xhigh - xlow, yhigh - ylow);
  if (!(s >= 1e-300)) s = 1e-300;
  const double h = 0.58 * s;
  const double w = h * 408.0 / 234.0;
  const double cx = (xlow + xhigh) / 2.0;
  const double cy = (ylow + yhigh) / 2.0;
  const auto xr = widen_range(cx - w, cx + w);
  const auto yr = widen_range(cy - h, cy + h);
  return {x_axis(xr.first, xr.second), y_axis(yr.first, yr.second)};
}

}  // namespace merido
