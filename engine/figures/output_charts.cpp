// The output charts (list chart, map bars, values side by side) and the small
// readers and titles the planner shares with them.
#include <algorithm>
#include <cmath>

#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"
#include "engine/figures/figure_kinds.hpp"

namespace merido {

namespace {

// Rejects non-numbers, numbers number_as_f64 cannot give, and NaN or infinities.
std::optional<double> finite_json_number(const JsonValue& v) {
  if (!v.is_number()) return std::nullopt;
  const auto x = v.number_as_f64();
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

std::string sig4(double v) { return format_significant(v, 4); }

// A unit of "1" counts as no unit, so it adds nothing to an axis title.
bool no_unit(std::string_view unit) { return unit.empty() || unit == "1"; }

std::string whole_label(const PlanContext& context, const std::string& name) {
  return output_label(context.outputs, OutputRef::whole(name));
}

// What a title calls a whole output: in words, never a cut formula.
std::string title_words(const PlanContext& context, const std::string& name) {
  return output_title_label(context, OutputRef::whole(name));
}

// A list output of 2 to 400 finite numbers.
struct ListSeries {
  const OutputEntry* output;
  std::vector<double> values;
};

// Keeps the outputs in output order; the first entry is the lead series for related_series and
// list_against_positions.
std::vector<ListSeries> list_series(const std::vector<OutputEntry>& outputs) {
  std::vector<ListSeries> series;
  for (const OutputEntry& e : outputs) {
    if (!e.value.is_array()) continue;
    const auto& items = e.value.as_array();
    if (items.size() < 2 || items.size() > 400) continue;
    if (auto values = json_numbers(items)) series.push_back({&e, std::move(*values)});
  }
  return series;
}

// An empty list counts as whole, and an infinite value never does, since inf − inf is NaN.
bool all_whole(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return v - std::trunc(v) == 0.0; });
}

// Counts UTF-8 characters, not bytes, and stops at the end of a shorter string.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < n && pos < s.size(); ++k) pos += utf8_char_len(s, pos);
  return std::string(s.substr(0, pos));
}

// Skips length − n characters from the start; when n is at least the length, the whole string is
// kept. "height" with n = 3 skips 3 and gives "ght".
std::string last_chars(std::string_view s, std::size_t n) {
  const std::size_t length = utf8_length(s);
  std::size_t pos = 0;
  for (std::size_t k = 0; k + n < length; ++k) pos += utf8_char_len(s, pos);
  return std::string(s.substr(pos));
}

// The short-name test uses byte size, the later test character count. "ab" and "xy" relate, but
// "ab" and "abc" do not. Longer names relate by their first or last three characters: "mass_a" and
// "mass_b" share "mas", and "min_temp" and "max_temp" share "emp".
bool related_names(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (a.size() < 3 && b.size() < 3) return true;
  if (utf8_length(a) < 3 || utf8_length(b) < 3) return false;
  return first_chars(a, 3) == first_chars(b, 3) || last_chars(a, 3) == last_chars(b, 3);
}

// The series drawn together with the first one: at most three of one length,
// one unit, one wholeness and related names.
std::vector<const ListSeries*> related_series(const std::vector<ListSeries>& series) {
  std::vector<const ListSeries*> out;
  const ListSeries& first = series.front();
  const bool first_whole = all_whole(first.values);
  for (const ListSeries& s : series) {
    if (out.size() == 3) break;
    if (s.values.size() == first.values.size() && s.output->unit == first.output->unit &&
        all_whole(s.values) == first_whole && related_names(s.output->name, first.output->name)) {
      out.push_back(&s);
    }
  }
  return out;
}

std::vector<std::string> output_names(const std::vector<const ListSeries*>& series) {
  std::vector<std::string> names;
  for (const ListSeries* s : series) names.push_back(s->output->name);
  return names;
}

// One or more list outputs against an increasing list output (x mode).
std::optional<FigureDraft> list_against_list(const PlanContext& context, const std::vector<ListSeries>& series) {
  // Tries each list in turn as x: it needs at least 4 strictly increasing values and at least one
  // other list of equal length that is not all whole. The first x that finds such a y wins. With x
  // = [0, 0.5, 1, 1.5], the list y = [1, 2, 3, 4] is whole and is not drawn against it.
  for (const ListSeries& x : series) {
    const auto& xs = x.values;
    if (xs.size() < 4) continue;
    bool increasing = true;
    for (std::size_t i = 1; i < xs.size(); ++i) increasing = increasing && xs[i] > xs[i - 1];
    if (!increasing) continue;
    std::vector<const ListSeries*> ys;
    for (const ListSeries& s : series) {
      if (ys.size() == 3) break;
      if (s.output->name != x.output->name && s.values.size() == xs.size() && !all_whole(s.values)) ys.push_back(&s);
    }
    if (ys.empty()) continue;

    auto [xlow, xhigh] = std::minmax_element(xs.begin(), xs.end());
    std::pair<double, double> xr{*xlow, *xhigh};
    // The y range starts at {0, 0}, so zero always lies inside it and the stems below have a
    // baseline to drop to.
    std::pair<double, double> yr{0.0, 0.0};
    for (const ListSeries* s : ys) {
      for (double v : s->values) {
        yr.first = std::min(yr.first, v);
        yr.second = std::max(yr.second, v);
      }
    }
    xr = widen_range(xr.first, xr.second);
    xr = pad_range(xr.first, xr.second);
    yr = widen_range(yr.first, yr.second);
    yr = pad_range(yr.first, yr.second);
    const PlotAxis xa = x_axis(xr.first, xr.second);
    const PlotAxis ya = y_axis(yr.first, yr.second);
    const std::string x_title = whole_label(context, x.output->name);
    const std::string y_title = ys.size() == 1 ? whole_label(context, ys.front()->output->name) : "Value";

    // These mirror the plot box of the axes. They place stems and dots, while the line itself goes
    // through polyline_path.
    const auto px_of = [&](double v) { return 96.0 + 408.0 * (v - xr.first) / (xr.second - xr.first); };
    const auto py_of = [&](double v) { return 278.0 - 234.0 * (v - yr.first) / (yr.second - yr.first); };
    std::string body;
    plot_frame_and_axes(body, xa, ya, x_title, y_title, context.answer_text);
    const std::string y0 = svg_num1(py_of(0.0));
    for (std::size_t k = 0; k < ys.size(); ++k) {
      const auto& values = ys[k]->values;
      std::vector<PlotPoint> points;
      for (std::size_t i = 0; i < xs.size(); ++i) points.push_back(std::make_pair(xs[i], values[i]));
      svg_empty(body, "path", {{"class", cycled_class("mdp-c", k)}, {"d", polyline_path(points, xa, ya)}});
      // Dots stop at 200 per series and stems appear only up to 40 points, but the path covers
      // every point.
      for (std::size_t i = 0; i < xs.size() && i < 200; ++i) {
        const std::string px = svg_num1(px_of(xs[i]));
        const std::string py = svg_num1(py_of(values[i]));
        if (xs.size() <= 40) svg_empty(body, "line", {{"class", "mdp-g"}, {"x1", px}, {"y1", y0}, {"x2", px}, {"y2", py}});
        svg_empty(body, "circle", {{"class", cycled_class("mdp-d", k)}, {"cx", px}, {"cy", py}, {"r", "3.5"}});
      }
    }
    if (ys.size() >= 2) {
      std::vector<LegendEntry> legend;
      for (std::size_t k = 0; k < ys.size(); ++k) legend.push_back({ys[k]->output->name, cycled_class("mdp-b", k)});
      legend_swatch(body, legend);
    }
    const std::string y_words = ys.size() == 1 ? title_words(context, ys.front()->output->name) : "Value";
    const std::string title = fill_format(
        "{} against {}", {shorten_words(y_words, 50), lowercase_first(shorten_words(title_words(context, x.output->name), 50))});
    const std::string caption = fill_format("The computed {} plotted against {} ({} points, from your inputs).",
                                            {join_texts(output_names(ys), " and "), x.output->name,
                                             std::to_string(xs.size())});
    return FigureDraft{title, std::move(body), caption};
  }
  return std::nullopt;
}

// The first list and its related lists against the positions of their entries.
FigureDraft list_against_positions(const PlanContext& context, const std::vector<ListSeries>& series) {
  // series is non-empty when list_chart_figure calls this, and related_series always keeps the
  // first, so drawn.front() exists.
  const std::vector<const ListSeries*> drawn = related_series(series);
  const ListSeries& first = *drawn.front();
  const std::size_t n = first.values.size();

  std::vector<std::string> labels;
  // Entry labels come from the first output holding exactly n strings, cut to 10 characters;
  // otherwise the entries are numbered 1 to n.
  for (const OutputEntry& e : context.outputs) {
    if (!e.value.is_array() || e.value.as_array().size() != n) continue;
    const auto& items = e.value.as_array();
    if (!std::all_of(items.begin(), items.end(), [](const JsonValue& v) { return v.is_string(); })) continue;
    for (const JsonValue& v : items) labels.push_back(shorten_label(v.as_string(), 10));
    break;
  }
  if (labels.empty()) {
    for (std::size_t k = 1; k <= n; ++k) labels.push_back(std::to_string(k));
  }

  std::string y_title;
  if (drawn.size() == 1) {
    y_title = whole_label(context, first.output->name);
  } else {
    y_title = "Value";
    if (!no_unit(first.output->unit)) y_title += " (" + first.output->unit + ")";
  }

  std::string body;
  // Up to 40 entries are bars; more become lines over x = 1 to n.
  if (n <= 40) {
    std::vector<BarSeries> bars;
    for (const ListSeries* s : drawn) {
      bars.push_back({s->output->name, std::vector<std::optional<double>>(s->values.begin(), s->values.end())});
    }
    body = bar_chart_body(labels, bars, {}, "Entry", y_title, context.answer_text);
  } else {
    std::vector<ChartSeries> lines;
    for (const ListSeries* s : drawn) {
      ChartSeries line{s->output->name, {}};
      for (std::size_t k = 0; k < s->values.size(); ++k) {
        line.points.push_back(std::make_pair(static_cast<double>(k + 1), s->values[k]));
      }
      lines.push_back(std::move(line));
    }
    body = series_chart_body(lines, {}, "Entry", 1.0, static_cast<double>(n), y_title, std::nullopt, "",
                             context.answer_text, true, false);
  }

  const std::vector<std::string> names = output_names(drawn);
  const std::string title = drawn.size() == 1 ? computed_title(title_words(context, first.output->name))
                                              : "The computed " + join_texts(names, ", ");
  std::vector<std::string> shown;
  // The caption lists the first series' first 8 values and adds ", ..." when there are more.
  for (std::size_t k = 0; k < n && k < 8; ++k) shown.push_back(sig4(first.values[k]));
  const std::string caption = fill_format(
      "Every entry of {} as computed for your inputs ({} entries{}: {}{}).",
      {join_texts(names, ", "), std::to_string(n), drawn.size() >= 2 ? ", " + first.output->name + " first" : "",
       join_texts(shown, ", "), n > 8 ? ", ..." : ""});
  return FigureDraft{title, std::move(body), caption};
}

}  // namespace

// Accepts 1 to 40 rows of 1 to 40 numbers, all of the first row's width. Any row that is not a
// number list makes the whole result nothing.
std::optional<std::vector<std::vector<double>>> json_number_rows(const JsonValue& value) {
  if (!value.is_array()) return std::nullopt;
  const auto& rows = value.as_array();
  if (rows.empty() || rows.size() > 40) return std::nullopt;
  std::vector<std::vector<double>> out;
  for (const JsonValue& row : rows) {
    if (!row.is_array()) return std::nullopt;
    auto numbers = json_numbers(row.as_array());
    if (!numbers) return std::nullopt;
    out.push_back(std::move(*numbers));
  }
  const std::size_t width = out.front().size();
  if (width == 0 || width > 40) return std::nullopt;
  for (const auto& row : out) {
    if (row.size() != width) return std::nullopt;
  }
  return out;
}

// An object needs finite "re" and "im"; a plain finite number reads as real with im 0; anything
// else gives nothing.
std::optional<std::pair<double, double>> json_complex(const JsonValue& value) {
  if (value.is_object()) {
    const JsonValue* re = value.get("re");
    const JsonValue* im = value.get("im");
    if (!re || !im) return std::nullopt;
    const auto r = finite_json_number(*re);
    const auto i = finite_json_number(*im);
    if (!r || !i) return std::nullopt;
    return std::make_pair(*r, *i);
  }
  if (const auto x = finite_json_number(value)) return std::make_pair(*x, 0.0);
  return std::nullopt;
}

// The sign is written apart from the magnitude: re 1.5, im −2 gives sig4(1.5), " - ", sig4(2),
// then "i".
std::string format_complex(double re, double im) {
  if (im == 0.0) return sig4(re);
  return fill_format("{} {} {}i", {sig4(re), im < 0.0 ? "-" : "+", sig4(std::fabs(im))});
}

// "The mean speed" gives "The mean speed, as computed"; "Mean speed" gives "The computed mean
// speed".
std::string computed_title(std::string_view label) {
  const std::string s = shorten_words(label, 70);
  if (ascii_lower(s.substr(0, 4)) == "the ") return capitalize_first(s) + ", as computed";
  // The case is judged on the whole first word, before a cut may end it in dots.
  return "The computed " + shorten_words(lowercase_first(label), 70);
}

std::optional<FigureDraft> map_output_bars_figure(const PlanContext& context, int mode) {
  // mode is the least number of numeric members a map must have, with anything below 1 read as 1.
  const std::size_t need = mode < 1 ? 1 : static_cast<std::size_t>(mode);
  for (const OutputEntry& e : context.outputs) {
    if (!e.value.is_object()) continue;
    const JsonObject& members = e.value.as_object();
    // A complex number is no map, whatever its members hold.
    if (members.contains("re") && members.contains("im")) continue;
    if (members.size() > 30 || members.size() < need) continue;
    std::vector<std::string> labels;
    std::vector<std::optional<double>> values;
    std::vector<std::string> listed;
    // Non-numeric members are skipped, so an object may pass the size test above and still fall
    // short at the count below. The first object output that qualifies wins, with bars in the
    // object's member order.
    for (const auto& [key, value] : members) {
      const auto x = finite_json_number(value);
      if (!x) continue;
      labels.push_back(shorten_label(key, 10));
      values.push_back(*x);
      listed.push_back(key + " " + sig4(*x));
    }
    if (values.size() < need) continue;

    const std::string label = whole_label(context, e.name);
    std::string body = bar_chart_body(labels, {BarSeries{e.name, values}}, {}, "", label, context.answer_text);
    const std::string words = title_words(context, e.name);
    return FigureDraft{computed_title(words), std::move(body),
                       fill_format("{} for your inputs: {}.", {words, join_texts(listed, ", ")})};
  }
  return std::nullopt;
}

std::optional<FigureDraft> values_side_by_side_figure(const PlanContext& context, int mode) {
  std::vector<const OutputEntry*> numeric;
  std::vector<double> numbers;
  for (const OutputEntry& e : context.outputs) {
    if (const auto x = finite_json_number(e.value)) {
      numeric.push_back(&e);
      numbers.push_back(*x);
    }
  }
  if (numeric.empty()) return std::nullopt;

  // The unit most numeric outputs share; among equal counts the one met first.
  const std::string* unit = nullptr;
  std::size_t best = 0;
  // Counts each numeric output's unit over all numeric outputs. Only a strictly larger count
  // replaces the best, so for units m, s, m the unit is m with count 2. numeric is non-empty, so
  // unit is always set.
  for (const OutputEntry* e : numeric) {
    const auto count = static_cast<std::size_t>(
        std::count_if(numeric.begin(), numeric.end(), [&](const OutputEntry* o) { return o->unit == e->unit; }));
    if (count > best) {
      best = count;
      unit = &e->unit;
    }
  }
  const std::size_t t = best;
  if (t < static_cast<std::size_t>(std::max(mode, 1))) return std::nullopt;

  std::vector<std::string> labels;
  std::vector<std::optional<double>> values;
  std::vector<std::string> listed;
  const OutputEntry* only = nullptr;
  // At most 12 bars, in output order. only ends as the last output drawn, and is read only when a
  // single output has that unit.
  for (std::size_t i = 0; i < numeric.size() && labels.size() < 12; ++i) {
    const OutputEntry& e = *numeric[i];
    if (e.unit != *unit) continue;
    only = &e;
    labels.push_back(shorten_label(e.name, 12));
    values.push_back(numbers[i]);
    // An empty description is replaced by the name.
    listed.push_back(fill_format("{} ({}) = {}", {e.name, e.description.empty() ? e.name : e.description, sig4(numbers[i])}));
  }
  const std::string y_title = no_unit(*unit) ? "Value" : "Value (" + *unit + ")";
  std::string body = bar_chart_body(labels, {BarSeries{"", values}}, {}, "", y_title, context.answer_text);
  const bool single = t == 1;
  const std::string title =
      single ? computed_title(title_words(context, only->name)) : "The computed values side by side";
  const std::string lead = single ? "The answer" : "Every answer of one unit";
  return FigureDraft{title, std::move(body), fill_format("{} for your inputs: {}.", {lead, join_texts(listed, "; ")})};
}

std::optional<FigureDraft> list_chart_figure(const PlanContext& context) {
  const std::vector<ListSeries> series = list_series(context.outputs);
  if (series.empty()) return std::nullopt;
  // Lists plotted against another list take precedence; otherwise the lists are drawn against
  // entry positions.
  if (auto draft = list_against_list(context, series)) return draft;
  return list_against_positions(context, series);
}

}  // namespace merido
