// Plane points and vectors: the rows of a two-column matrix input as points
// (with labels, point sets as squares, vectors as stars and a decision line),
// or the two-entry vectors of the inputs and the answer as arrows.
#include <algorithm>
#include <cmath>

#include "engine/base/text.hpp"
#include "engine/core/coerce.hpp"
#include "engine/runtime/num.hpp"
#include "engine/figures/figure_kinds.hpp"
#include "engine/figures/kind_inputs.hpp"

namespace merido {

namespace {

using Point = std::pair<double, double>;

// Judges the matrix by its first row only. It returns the rows of a bound matrix whose first row
// holds two numbers, and null for no value, another kind, an empty matrix or a first row of any
// other length.
const std::vector<std::vector<double>>* two_column_rows(const std::optional<BoundValue>& v) {
  if (!v || v->kind() != BoundValue::Matrix) return nullptr;
  const auto& rows = std::get<std::vector<std::vector<double>>>(v->value);
  return !rows.empty() && rows[0].size() == 2 ? &rows : nullptr;
}

// The pointer points into `v`, so it is valid only while that optional lives. Callers keep the
// bound value in a local for as long as they use the pointer.
const std::vector<double>* vector_of(const std::optional<BoundValue>& v) {
  if (!v || v->kind() != BoundValue::Vector) return nullptr;
  return &std::get<std::vector<double>>(v->value);
}

// A two-entry vector taken from an input or an output. `from_answer` decides its colours, and
// vectors_mode draws nothing unless at least one such vector survives its filters.
struct PlaneVector {
  std::string name;
  Point at;
  bool from_answer = false;
  std::string unit;  // of its output, or of its declared input
};

// A named set of plane points that points_mode draws as squares.
struct SquareGroup {
  std::string name;
  std::vector<Point> points;
};

std::string sig4(double v) { return format_significant(v, 4); }

// The numbers as labels, 4 significant digits each.
std::vector<std::string> number_texts(const std::vector<double>& values) {
  std::vector<std::string> out;
  for (double v : values) out.push_back(sig4(v));
  return out;
}

// An answer vector carries its output's unit, an input vector its declared
// input's unit.
bool vector_unit_matches(const PlaneVector& v, std::string_view unit) { return v.unit == unit; }

// Reads entries 0 and 1 of every row. The caller must pass rows that each hold at least two
// numbers.
std::vector<Point> as_points(const std::vector<std::vector<double>>& rows) {
  std::vector<Point> points;
  for (const auto& row : rows) points.emplace_back(row[0], row[1]);
  return points;
}

// Every mark of a figure is mapped through the one pair of axes built here, so points, squares,
// stars and the line share a single scale.
std::pair<PlotAxis, PlotAxis> plane_axes(const std::vector<Point>& points) { return equal_scale_axes(points); }

// Leaves a clipped group open. The caller closes it with "</g>" once the marks that may run past
// the plot area are drawn.
void open_clip_group(std::string& body) {
  svg_open(body, "clipPath", {{"id", kClipPlaceholder}});
  svg_empty(body, "rect", {{"x", "96"}, {"y", "44"}, {"width", "408"}, {"height", "234"}});
  body += "</clipPath>";
  svg_open(body, "g", {{"clip-path", "url(#CLIPID)"}});
}

// Draws the chosen matrix's rows as dots, then overlays square groups, stars and the line w.x + b
// = 0 inside the clip group, with a legend kept outside it. `stars` and `w` point into
// `input_vectors`, so that list must not change while the figure is built.
std::optional<FigureDraft> points_mode(const PlanContext& context, const std::string& matrix_name,
                                       const std::vector<Point>& points, const std::vector<PlaneVector>& input_vectors) {
  const std::size_t rows = points.size();

  // Labels: an output of one number or text per row, else a vector input of
  // one entry per row.
  std::vector<std::string> labels;
  std::string label_name;
  for (const OutputEntry& e : context.outputs) {
    if (!e.value.is_array() || e.value.as_array().size() != rows) continue;
    const auto& items = e.value.as_array();
    if (!std::all_of(items.begin(), items.end(), [](const JsonValue& v) { return v.is_number() || v.is_string(); })) {
      continue;
    }
    for (const JsonValue& v : items) {
      if (v.is_string()) {
        labels.push_back(v.as_string());
      } else {
        const auto x = v.number_as_f64();
        labels.push_back(sig4(x && std::isfinite(*x) ? *x : 0.0));
      }
    }
    label_name = e.name;
    break;
  }
  // Only when no output qualified does a vector input with one entry per row supply the labels,
  // formatted to 4 significant digits.
  if (label_name.empty()) {
    for (const RequestInput& in : context.inputs) {
      const auto bound = read_declared(context, in);
      const auto* v = vector_of(bound);
      if (!v || v->size() != rows) continue;
      labels = number_texts(*v);
      label_name = in.name;
      break;
    }
  }
  const bool labelled = !label_name.empty();

  // Squares: point sets of the outputs, then small matrix inputs.
  std::vector<SquareGroup> squares;
  // Output point sets have no size cap here. Squares are drawn only up to 40 per group, but the
  // caption gives the full count.
  for (const OutputEntry& e : context.outputs) {
    const auto set = json_number_rows(e.value);
    if (set && set->front().size() == 2) squares.push_back(SquareGroup{e.name, as_points(*set)});
  }
  // Skipping the points matrix keeps it from also being drawn as squares. Only other two-column
  // matrices of at most 20 rows qualify.
  for (const RequestInput& in : context.inputs) {
    if (in.name == matrix_name) continue;
    const auto bound = read_declared(context, in);
    const auto* set = two_column_rows(bound);
    if (set && set->size() <= 20) squares.push_back(SquareGroup{in.name, as_points(*set)});
  }

  // Stars, and the line w.x + b = 0.
  std::vector<const PlaneVector*> stars;
  const PlaneVector* w = nullptr;
  // Every input vector not named "w" becomes a star. The first "w" becomes the line's normal, and
  // any later "w" is neither a star nor a line.
  for (const PlaneVector& v : input_vectors) {
    if (v.name != "w") stars.push_back(&v);
    else if (!w) w = &v;
  }
  // Only the first input named "b" is read, and only the first number parsed from its text. If it
  // cannot be read, no line is drawn.
  std::optional<double> b;
  if (w) {
    for (const RequestInput& in : context.inputs) {
      if (in.name != "b") continue;
      if (const auto text = input_value_text(in.value)) {
        if (const auto number = parse_number_text(*text)) b = number->first;
      }
      break;
    }
  }

  // One scale over every point drawn.
  std::vector<Point> all = points;
  for (const SquareGroup& g : squares) all.insert(all.end(), g.points.begin(), g.points.end());
  for (const PlaneVector* s : stars) all.push_back(s->at);
  const std::pair<PlotAxis, PlotAxis> axes = plane_axes(all);
  const PlotAxis& x = axes.first;
  const PlotAxis& y = axes.second;
  const auto px = [&](double v) { return axis_map(x, v); };
  const auto py = [&](double v) { return axis_map(y, v); };

  // The body.
  std::string body;
  plot_frame_and_axes(body, x, y, "First column", "Second column", context.answer_text);
  open_clip_group(body);
  bool line_drawn = false;
  // When |w2| > 1e-300 the line is cut at the x-axis limits. For w=(1,1), b=-2 and x from 0 to 4,
  // the ends are (0,2) and (4,-2). Otherwise, with w1 nonzero, the line is vertical at x = -b/w1.
  // With both near zero, neither the line nor its caption sentence appears.
  if (w && b) {
    const double w1 = w->at.first;
    const double w2 = w->at.second;
    std::optional<std::pair<Point, Point>> ends;
    if (std::fabs(w2) > 1e-300) {
      ends = {{x.min, -(w1 * x.min + *b) / w2}, {x.max, -(w1 * x.max + *b) / w2}};
    } else if (std::fabs(w1) > 1e-300) {
      ends = {{-*b / w1, y.min}, {-*b / w1, y.max}};
    }
    if (ends) {
      line_drawn = true;
      svg_empty(body, "line",
                {{"class", "mdp-c4"}, {"x1", svg_num1(px(ends->first.first))}, {"y1", svg_num1(py(ends->first.second))},
                 {"x2", svg_num1(px(ends->second.first))}, {"y2", svg_num1(py(ends->second.second))},
                 {"stroke-dasharray", "6 4"}});
    }
  }
  // Labels take colour indices in order of first appearance: labels a, b, a give indices 0, 1, 0.
  // A row beyond the label list is labelled with the empty text.
  std::vector<std::string> distinct;
  for (std::size_t i = 0; i < rows; ++i) {
    std::string css = "mdp-d";
    if (labelled) {
      const std::string label = i < labels.size() ? labels[i] : "";
      auto at = std::find(distinct.begin(), distinct.end(), label);
      if (at == distinct.end()) at = distinct.insert(distinct.end(), label);
      css = cycled_class("mdp-d", static_cast<std::size_t>(at - distinct.begin()));
    }
    svg_empty(body, "circle",
              {{"class", css}, {"cx", svg_num1(px(points[i].first))}, {"cy", svg_num1(py(points[i].second))}, {"r", "5"}});
  }
  for (const SquareGroup& g : squares) {
    for (std::size_t i = 0; i < g.points.size() && i < 40; ++i) {
      svg_empty(body, "rect",
                {{"class", "mdp-k"}, {"x", svg_num1(px(g.points[i].first) - 6.0)},
                 {"y", svg_num1(py(g.points[i].second) - 6.0)}, {"width", "12"}, {"height", "12"}});
    }
  }
  // A five-pointed star, 9 units above the centre and 8 to each side, drawn as one closed path in
  // SVG coordinates.
  for (const PlaneVector* s : stars) {
    const double cx = px(s->at.first);
    const double cy = py(s->at.second);
    const auto corner = [](double a, double b) { return svg_num1(a) + "," + svg_num1(b); };
    const std::string d = "M" + corner(cx, cy - 9.0) + " L" + corner(cx + 8.0, cy + 6.0) + " L" +
                          corner(cx - 8.0, cy - 3.0) + " L" + corner(cx + 8.0, cy - 3.0) + " L" +
                          corner(cx - 8.0, cy + 6.0) + " Z";
    svg_empty(body, "path", {{"class", "mdp-m"}, {"d", d}});
  }
  body += "</g>";
  // The key is shown only for up to four distinct labels. With more, the dots stay coloured but
  // have no key.
  if (labelled && distinct.size() <= 4) {
    std::vector<LegendEntry> legend;
    for (std::size_t k = 0; k < distinct.size(); ++k) {
      legend.push_back({label_name + " " + distinct[k], cycled_class("mdp-d", k)});
    }
    legend_swatch(body, legend);
  }

  // Title and caption.
  std::string title = fill_format("The points of {} in the plane", {matrix_name});
  std::string caption = fill_format("The {} rows of {} as points (first column across, second up)",
                                    {std::to_string(rows), matrix_name});
  if (labelled) caption += fill_format(", coloured by {}", {label_name});
  caption += ".";
  for (const SquareGroup& g : squares) {
    caption += fill_format(" Squares: {} ({} points).", {g.name, std::to_string(g.points.size())});
  }
  for (const PlaneVector* s : stars) {
    caption += fill_format(" Star: {} = ({}, {}).", {s->name, sig4(s->at.first), sig4(s->at.second)});
  }
  if (line_drawn) caption += " Line: where w.x + b = 0.";
  return FigureDraft{std::move(title), std::move(body), std::move(caption)};
}

// Takes the input vectors by value and appends the answer's vectors after them, so inputs come
// first in every later step.
std::optional<FigureDraft> vectors_mode(const PlanContext& context, std::vector<PlaneVector> vectors) {
  // 1. The answer's vectors: outputs of exactly two finite numbers.
  for (const OutputEntry& e : context.outputs) {
    if (!e.value.is_array() || e.value.as_array().size() != 2) continue;
    if (const auto xy = json_numbers(e.value.as_array())) {
      vectors.push_back(PlaneVector{e.name, {(*xy)[0], (*xy)[1]}, true, e.unit});
    }
  }
  // 2. One unit: that of the first answer vector.
  const auto first_answer = std::find_if(vectors.begin(), vectors.end(), [](const PlaneVector& v) { return v.from_answer; });
  if (first_answer != vectors.end()) {
    const std::string unit = first_answer->unit;
    std::erase_if(vectors, [&](const PlaneVector& v) { return !vector_unit_matches(v, unit); });
  }
  // 3. Zero vectors have no direction to draw.
  std::vector<std::string> zeros;
  // The test is exact: a tiny nonzero vector is still drawn. The names of removed vectors go to
  // the caption.
  std::erase_if(vectors, [&](const PlaneVector& v) {
    const bool zero = v.at.first == 0.0 && v.at.second == 0.0;
    if (zero) zeros.push_back(v.name);
    return zero;
  });
  // 4. Something of the answer against something else.
  if (vectors.size() < 2 || std::none_of(vectors.begin(), vectors.end(), [](const PlaneVector& v) { return v.from_answer; })) {
    return std::nullopt;
  }
  if (vectors.size() > 5) vectors.resize(5);

  // The origin joins the points so every arrow's start lies inside the axes.
  std::vector<Point> all{{0.0, 0.0}};
  for (const PlaneVector& v : vectors) all.push_back(v.at);
  const auto [x, y] = plane_axes(all);
  std::string body;
  plot_frame_and_axes(body, x, y, "First entry", "Second entry", context.answer_text);
  const std::string ox = svg_num1(axis_map(x, 0.0));
  const std::string oy = svg_num1(axis_map(y, 0.0));
  std::vector<std::string> listed;
  for (std::size_t k = 0; k < vectors.size(); ++k) {
    const PlaneVector& v = vectors[k];
    const double tx = axis_map(x, v.at.first);
    const double ty = axis_map(y, v.at.second);
    // Answer vectors cycle three colours by their position k in the list. All input vectors share
    // the fourth class.
    const std::string line_class = v.from_answer ? cycled_class("mdp-c", k % 3) : "mdp-c4";
    const std::string dot_class = v.from_answer ? cycled_class("mdp-d", k % 3) : "mdp-d4";
    svg_empty(body, "line", {{"class", line_class}, {"x1", ox}, {"y1", oy}, {"x2", svg_num1(tx)}, {"y2", svg_num1(ty)}});
    svg_empty(body, "circle", {{"class", dot_class}, {"cx", svg_num1(tx)}, {"cy", svg_num1(ty)}, {"r", "4.5"}});
    svg_text(body, "text", {{"class", "mdp-bt"}, {"x", svg_num1(tx + 7.0)}, {"y", svg_num1(ty - 7.0)}},
             fill_format("{} ({}, {})", {v.name, sig4(v.at.first), sig4(v.at.second)}));
    listed.push_back(fill_format("{} = ({}, {})", {v.name, sig4(v.at.first), sig4(v.at.second)}));
  }
  std::string caption = fill_format("Each vector drawn from the origin: {} (answers drawn bold).", {join_texts(listed, ", ")});
  if (!zeros.empty()) caption += fill_format(" Zero (not drawn): {}.", {join_texts(zeros, ", ")});
  return FigureDraft{"The vectors in the plane", std::move(body), std::move(caption)};
}

}  // namespace

// Returns nothing when any input is declared as an edge list. Otherwise the first two-column
// matrix of 3 to 400 rows selects points mode, and without one the two-entry vectors are drawn as
// arrows.
std::optional<FigureDraft> plane_points_figure(const PlanContext& context) {
  // The network figure draws an edge list and its points.
  for (const RequestInput& in : context.inputs) {
    const InputInfo* info = declared_input(context, in.name);
    if (info && info->type == InputType::Edges) return std::nullopt;
  }
  std::optional<std::string> matrix_name;
  std::vector<Point> points;
  std::vector<PlaneVector> input_vectors;
  for (const RequestInput& in : context.inputs) {
    // A vector input is drawn only as a two-entry vector: a longer list (a
    // path of a million points) is passed over before its numbers are read.
    const InputInfo* declared = declared_input(context, in.name);
    // The entry count is read from the raw value before binding, so a long declared vector is
    // never parsed. An input that is not declared as a vector is still read below.
    if (const std::optional<std::size_t> entries = vector_entry_count(in.value);
        declared && declared->type == InputType::Vector && entries && *entries != 2) {
      continue;
    }
    const auto bound = read_declared(context, in);
    if (const auto* rows = two_column_rows(bound)) {
      // Only the first qualifying matrix becomes the points. A matrix outside 3 to 400 rows can
      // still be drawn as squares in points_mode if it has at most 20 rows.
      if (!matrix_name && rows->size() >= 3 && rows->size() <= 400) {
        matrix_name = in.name;
        points = as_points(*rows);
      }
    } else if (const auto* v = vector_of(bound); v && v->size() == 2) {
      // The unit is that of the declared input, so vectors_mode can compare it with the answer's
      // unit.
      input_vectors.push_back(PlaneVector{in.name, {(*v)[0], (*v)[1]}, false, declared_input(context, in.name)->unit});
    }
  }
  // The input vectors serve as stars in points mode and as arrows in vectors mode.
  if (matrix_name) return points_mode(context, *matrix_name, points, input_vectors);
  return vectors_mode(context, std::move(input_vectors));
}

}  // namespace merido
