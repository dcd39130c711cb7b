#include "engine/svg/plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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

std::string tick_label(double v) { return format_significant(v, 4); }

}  // namespace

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
                         std::string_view x_title, std::string_view y_title, std::string_view marker) {
  if (x) {
    for (double v : axis_ticks(*x)) {
      const std::string px = svg_num1(axis_map(*x, v));
      svg_empty(out, "line", {{"class", "mdp-g"}, {"x1", px}, {"y1", "44"}, {"x2", px}, {"y2", "278"}});
      svg_text(out, "text", {{"class", "mdp-t"}, {"x", px}, {"y", "298"}, {"text-anchor", "middle"}},
               tick_label(v));
    }
  }
  if (y) {
    for (double v : axis_ticks(*y)) {
      const double py = axis_map(*y, v);
      const std::string pys = svg_num1(py);
      svg_empty(out, "line", {{"class", "mdp-g"}, {"x1", "96"}, {"y1", pys}, {"x2", "504"}, {"y2", pys}});
      svg_text(out, "text", {{"class", "mdp-t"}, {"x", "90"}, {"y", svg_num1(py + 5.0)}, {"text-anchor", "end"}},
               tick_label(v));
    }
  }
  svg_empty(out, "rect", {{"class", "mdp-f"}, {"x", "96"}, {"y", "44"}, {"width", "408"}, {"height", "234"}});
  if (!x_title.empty()) {
    svg_text(out, "text", {{"class", "mdp-l"}, {"x", "300.0"}, {"y", "326"}, {"text-anchor", "middle"}},
             shorten_label(x_title, 62));
  }
  if (!y_title.empty()) {
    svg_text(out, "text",
             {{"class", "mdp-l"}, {"transform", "translate(16,161.0) rotate(-90)"}, {"text-anchor", "middle"}},
             shorten_label(y_title, 34));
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
  double x = 504.0;
  int shown = 0;
  for (auto it = entries.rbegin(); it != entries.rend() && shown < 4; ++it) {
    if (it->label.empty()) continue;
    const std::string label = shorten_label(it->label, 22);
    x = x - (static_cast<double>(utf8_length(label)) * 7.0 + 22.0);
    svg_empty(out, "rect", {{"class", it->css_class}, {"x", svg_num1(x)}, {"y", "28"}, {"width", "12"}, {"height", "10"}});
    svg_text(out, "text", {{"class", "mdp-lt"}, {"x", svg_num1(x + 16.0)}, {"y", "37"}}, label);
    ++shown;
  }
}

void marker_text(std::string& out, std::string_view text) {
  if (text.empty()) return;
  svg_text(out, "text", {{"class", "mdp-mt"}, {"x", "96"}, {"y", "20"}}, text);
}

std::string shorten_label(std::string_view text, std::size_t n) {
  if (utf8_length(text) <= n) return std::string(text);
  const std::size_t keep = n >= 3 ? n - 3 : 0;
  std::size_t pos = 0;
  for (std::size_t k = 0; k < keep && pos < text.size(); ++k) pos += utf8_char_len(text, pos);
  return std::string(text.substr(0, pos)) + "...";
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
