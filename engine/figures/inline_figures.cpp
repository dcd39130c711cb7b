/*
 * Builds figure drafts from the first answer: bars of the target over the choices of a choice or
 * boolean input, a shaded grid of a numeric matrix output, per-letter alphabet shifts between a
 * text input and a text output with as many letters, complex roots in the plane, and the target
 * over prefixes of text inputs. Each figure function reads the PlanContext's inputs, input infos,
 * outputs, target refs and answer text. Each returns a FigureDraft (SVG body, title, caption) or
 * none when the data do not fit. The choice, root and prefix figures also solve extra samples
 * through the SampleBudget they are passed; the matrix and letter-shift figures only read the
 * first answer.
 */
#include "engine/figures/inline_figures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/base/ascii.hpp"
#include "engine/base/text.hpp"
#include "engine/base/unicode.hpp"
#include "engine/base/utf8.hpp"
#include "engine/figures/figure_labels.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/figures/sweep_range.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pymethods.hpp"
#include "engine/svg/chart_bodies.hpp"
#include "engine/figures/figure_kinds.hpp"
#include "engine/svg/plot.hpp"

namespace merido {

namespace {

// Limits on the figures: at most 12 choices, 40 shift bars over texts of up to 400 letters, four
// roots, two text inputs of 3 to 400 characters for prefixes, 40 prefix lengths in a series and a
// grid side of 10.
constexpr std::size_t kMaxChoices = 12;
constexpr std::size_t kMaxShiftPairs = 40;
constexpr std::size_t kMaxShiftLetters = 400;
constexpr std::size_t kMaxRoots = 4;
constexpr std::size_t kMaxTextInputs = 2;
constexpr std::size_t kMinPrefixText = 3;
constexpr std::size_t kMaxPrefixText = 400;
constexpr std::size_t kMaxSeriesLengths = 40;
constexpr std::size_t kMaxGridSide = 10;

std::string format4(double x) { return format_significant(x, 4); }

// The first info with that name, or null when no info has it.
const InputInfo* info_named(const std::vector<InputInfo>& infos, const std::string& name) {
  for (const InputInfo& info : infos) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

// Whether the present values differ: their spread is more than 1e-12 of the
// larger magnitude.
bool values_differ(const std::vector<std::optional<double>>& values) {
  // Examples: {2, 3} differ because 3e-12 < 1. {1, none, 1 + 1e-15} do not, because 1e-12 is not
  // below 1e-15. All zeros never differ, because 0 < 0 fails. Fewer than two present values never
  // differ.
  std::size_t present = 0;
  double lo = 0.0;
  double hi = 0.0;
  for (const auto& v : values) {
    if (!v) continue;
    // The first present value seeds both lo and hi, so missing values never pull the range toward
    // 0.
    lo = present ? std::min(lo, *v) : *v;
    hi = present ? std::max(hi, *v) : *v;
    ++present;
  }
  return present >= 2 && std::max(std::fabs(lo), std::fabs(hi)) * 1e-12 < hi - lo;
}

// The target's number in a solved sample, or none.
std::optional<double> sampled_target(SampleBudget& budget, const std::vector<RequestInput>& inputs,
                                     const OutputRef& target) {
  const std::optional<Answer> answer = solve_sample(budget, inputs);
  if (!answer) return std::nullopt;
  return output_number(answer_outputs(budget, *answer), target);
}

// When text_lower reports an error, the text is used as given, so the comparison still runs.
std::string lowered(std::string_view text) {
  auto lower = text_lower(text);
  return lower.is_error() ? std::string(text) : lower.release_value();
}

// Keeps only ASCII letter bytes. For example, "Ab c!" gives "Abc", so positions in the
// letter-shift figure count letters, not characters.
std::string ascii_letters(std::string_view text) {
  std::string letters;
  for (const char c : text) {
    if (is_ascii_letter(c)) letters += c;
  }
  return letters;
}

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first `chars` characters of a text.
std::string prefix_of(std::string_view text, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < chars && pos < text.size(); ++k) pos += utf8_char_len(text, pos);
  return std::string(text.substr(0, pos));
}

// A plot range that has collapsed or overflowed moves its ends apart.
void pad_collapsed(double& lo, double& hi) {
  // A proper, finite range is left alone. A collapsed one widens by 10% of |lo| on each side, so
  // 5..5 becomes 4.5..5.5, and 0..0 becomes -1..1.
  if (lo < hi && std::isfinite(hi - lo)) return;
  const double pad = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
  lo -= pad;
  hi += pad;
}

}  // namespace

// ---------------------------------------------------------------------------
// Choice bars.

std::string choice_bars_body(const std::vector<std::string>& labels, const std::vector<std::optional<double>>& values,
                             std::optional<std::size_t> highlighted, std::string_view x_title,
                             std::string_view y_title, std::string_view summary) {
  // The optional index becomes a list of zero or one highlighted bars.
  std::vector<std::size_t> highlight;
  if (highlighted) highlight.push_back(*highlighted);
  return bar_chart_body(labels, {BarSeries{"", values}}, highlight, x_title, y_title, summary);
}

// One text per label, such as "Yes: 3.142" or "No: no answer". It stops at the shorter of the two
// lists.
std::vector<std::string> choice_value_texts(const std::vector<std::string>& labels,
                                            const std::vector<std::optional<double>>& values) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < labels.size() && i < values.size(); ++i) {
    texts.push_back(values[i] ? fill_format("{}: {}", {labels[i], format4(*values[i])})
                              : fill_format("{}: no answer", {labels[i]}));
  }
  return texts;
}

// Inputs are tried in request order. The first one that qualifies and whose values differ gives
// the figure; later inputs are not looked at.
std::optional<FigureDraft> choice_bars_figure(SampleBudget& budget, const PlanContext& context) {
  if (context.target_refs.empty()) return std::nullopt;
  const OutputRef& target = context.target_refs.front();
  for (const RequestInput& input : context.inputs) {
    // A choice or boolean input of 2 to 12 choices that the samples cover.
    const InputInfo* info = info_named(context.input_infos, input.name);
    if (info == nullptr || (info->type != InputType::Boolean && info->type != InputType::Choice)) continue;
    const std::vector<std::string>& choices = info->choices;
    if (choices.size() < 2 || choices.size() > kMaxChoices) continue;
    // The budget must cover every choice but one, the user's choice taking its value from the
    // first answer.
    if (samples_left(budget) < choices.size() - 1) continue;

    // The user's choice, whatever its case and blanks (the last match counts).
    const std::string typed = lowered(trim_white_space(input_value_text(input.value).value_or("")));
    std::optional<std::size_t> mine;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      // Choices and the typed value are both lowercased before comparing. With duplicates, the
      // last matching choice wins.
      if (lowered(choices[i]) == typed) mine = i;
    }

    // One value per choice; the user's from the user's answer.
    std::vector<std::optional<double>> values;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (mine && i == *mine) {
        values.push_back(output_number(context.outputs, target));
      } else {
        values.push_back(sampled_target(budget, inputs_with_value(context.inputs, input.name, choices[i]), target));
      }
    }

    // Values that do not differ: the next input.
    if (!values_differ(values)) continue;

    // The chart, its title and its caption.
    const std::string label = output_label(context.outputs, target);
    FigureDraft draft;
    draft.body = choice_bars_body(choices, values, mine, capitalize_first(title_input_label(info->meaning, 50)), label,
                                  context.answer_text);
    const std::string subject = output_title_label(context, target);
    draft.title = fill_format("{} for each choice of {}", {shorten_words(subject, 60),
                                                           lowercase_first(title_input_label(info->meaning, 50))});
    draft.caption = fill_format(
        "{} for every choice of {}, every other input as you entered it (highlighted: your choice). {}.",
        {subject, input.name, join_texts(choice_value_texts(choices, values), "; ")});
    return draft;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Matrix cells.

std::optional<FigureDraft> matrix_cells_figure(const PlanContext& context) {
  // The first output whose value reads as rows of numbers with more than one cell is drawn. Names
  // containing "edge" are skipped. Cell count and column labels use the first row's width, so a 2
  // x 3 matrix gets rows 1..2, columns 1..3 and "(2 x 3)" in the title.
  for (const OutputEntry& entry : context.outputs) {
    if (entry.name.find("edge") != std::string::npos) continue;
    const auto rows = json_number_rows(entry.value);
    if (!rows || rows->size() * rows->front().size() <= 1) continue;
    std::vector<std::string> row_labels;
    for (std::size_t r = 1; r <= rows->size(); ++r) row_labels.push_back(std::to_string(r));
    std::vector<std::string> column_labels;
    for (std::size_t c = 1; c <= rows->front().size(); ++c) column_labels.push_back(std::to_string(c));
    const std::string display = output_title_label(context, OutputRef::whole(entry.name));
    FigureDraft draft;
    draft.body = matrix_cells_body(*rows, row_labels, column_labels, context.answer_text);
    draft.title = fill_format("{} ({} x {})", {computed_title(shorten_words(display, 60)),
                                               std::to_string(rows->size()), std::to_string(rows->front().size())});
    draft.caption = fill_format(
        "Each cell is one entry of {} for your inputs (row by row; shade by size and sign).", {entry.name});
    return draft;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Letter shift.

std::optional<FigureDraft> letter_shift_figure(const PlanContext& context) {
  // The first text input paired with the first string output that has the same number of ASCII
  // letters (2 to 400) gives the figure.
  for (const RequestInput& input : context.inputs) {
    const InputInfo* info = info_named(context.input_infos, input.name);
    if (info == nullptr || info->type != InputType::Text) continue;
    const std::optional<std::string> text = input_value_text(input.value);
    if (!text) continue;
    const std::string in = ascii_letters(*text);
    const std::size_t n = in.size();
    for (const OutputEntry& entry : context.outputs) {
      if (!entry.value.is_string()) continue;
      const std::string out = ascii_letters(entry.value.as_string());
      if (out.size() != n || n < 2 || n > kMaxShiftLetters) continue;
      // One bar per pair of letters, the first 40 pairs.
      std::vector<std::string> labels;
      std::vector<std::optional<double>> shifts;
      for (std::size_t i = 0; i < n && i < kMaxShiftPairs; ++i) {
        // Each bar label joins the input letter and the output letter at the same position, such
        // as "ab".
        labels.push_back(std::string{in[i], out[i]});
        // Case is ignored, and the shift is made non-negative modulo 26. For example, Y to B gives
        // 'B' - 'Y' = -23, which becomes -23 % 26 = -23, then +26 = 3.
        const int shift = ((upper_ascii(out[i]) - upper_ascii(in[i])) % 26 + 26) % 26;  // Z is followed by A
        shifts.push_back(static_cast<double>(shift));
      }
      FigureDraft draft;
      draft.body = bar_chart_body(labels, {BarSeries{"", shifts}}, {}, "Letter (in, out)", "Shift in the alphabet",
                                  context.answer_text);
      draft.title = fill_format("How far each letter of {} moves", {input.name});
      draft.caption = fill_format(
          "For each letter of {} and the same position of {}: how many places along the alphabet (A to Z, "
          "wrapping round) it moved{}.",
          {input.name, entry.name, n > kMaxShiftPairs ? " (first 40 letters)" : ""});
      return draft;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Complex roots.

std::optional<FigureDraft> complex_roots_figure(SampleBudget& budget, const PlanContext& context,
                                                const std::vector<SweepInput>& sweeps) {
  // The root names and the user's roots.
  std::vector<std::string> names;
  // At most four outputs whose value is an object with both "re" and "im" keys, in output order.
  for (const OutputEntry& entry : context.outputs) {
    if (names.size() == kMaxRoots) break;
    if (entry.value.is_object() && entry.value.as_object().contains("re") && entry.value.as_object().contains("im")) {
      names.push_back(entry.name);
    }
  }
  if (names.empty()) return std::nullopt;
  // Looks a root up by name in any output list, so sample answers line up with the user's roots
  // even when the sample's outputs are ordered differently.
  auto complex_named = [&names](const std::vector<OutputEntry>& outputs, std::size_t k) {
    for (const OutputEntry& entry : outputs) {
      if (entry.name == names[k]) return json_complex(entry.value);
    }
    return std::optional<std::pair<double, double>>();
  };
  // Each user root keeps its index k, so its name and colour stay paired even when an earlier root
  // has no value.
  std::vector<std::pair<std::size_t, std::pair<double, double>>> user_roots;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (const auto z = complex_named(context.outputs, k)) user_roots.emplace_back(k, *z);
  }

  // Sampling, when there is an input to sweep.
  std::vector<std::vector<std::pair<double, double>>> traces(names.size());
  const SweepInput* s = sweeps.empty() ? nullptr : &sweeps.front();
  if (s != nullptr) {
    const std::uint64_t m = samples_left(budget);
    // Sample count: the larger of min(m, 9) and 30% of m, then below 3 becomes 2, and capped at
    // 31. For example, m = 5 gives 5, m = 100 gives 30, and m = 200 gives 31.
    std::uint64_t c = std::max<std::uint64_t>(std::min<std::uint64_t>(m, 9), static_cast<std::uint64_t>(0.3 * static_cast<double>(m)));
    if (c < 3) c = 2;
    c = std::min<std::uint64_t>(c, 31);
    const std::vector<double> positions = sweep_positions(*s, static_cast<std::size_t>(c));
    struct Sample {
      double x;
      std::vector<std::optional<std::pair<double, double>>> roots;
    };
    std::vector<Sample> samples;
    // Positions are visited in coarse_to_fine_order, not by x. The loop stops as soon as
    // sample_allowed refuses, so the samples are re-sorted by x below.
    for (const std::size_t i : coarse_to_fine_order(positions.size())) {
      if (!sample_allowed(budget)) break;
      const double x = positions[i];
      const std::optional<Answer> answer = solve_sample(budget, input_text_with_entry(context.inputs, *s, x));
      // A sample with no answer is dropped. A root missing from one sample removes only that point
      // from that root's trace.
      if (!answer) continue;
      const std::vector<OutputEntry> outputs = answer_outputs(budget, *answer);
      Sample sample{x, {}};
      for (std::size_t k = 0; k < names.size(); ++k) sample.roots.push_back(complex_named(outputs, k));
      samples.push_back(std::move(sample));
    }
    // Sorted by x: an insertion sort keeps equal x in their order, as the
    // general sort does.
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.x < b.x; });
    for (const Sample& sample : samples) {
      for (std::size_t k = 0; k < names.size(); ++k) {
        if (sample.roots[k]) traces[k].push_back(*sample.roots[k]);
      }
    }
  }

  // The unit circle, for an answer about a radius.
  bool unit_circle = false;
  // The unit circle is drawn when any output is named "radius" or has "radius" in its description.
  for (const OutputEntry& entry : context.outputs) {
    if (entry.name == "radius" || entry.description.find("radius") != std::string::npos) unit_circle = true;
  }

  // The plot range: equal scale on both axes around everything drawn and 0.
  std::vector<double> re{0.0};
  std::vector<double> im{0.0};
  for (const auto& trace : traces) {
    for (const auto& [a, b] : trace) {
      re.push_back(a);
      im.push_back(b);
    }
  }
  for (const auto& [k, z] : user_roots) {
    re.push_back(z.first);
    im.push_back(z.second);
  }
  if (unit_circle) {
    re.insert(re.end(), {-1.0, 1.0});
    im.insert(im.end(), {-1.0, 1.0});
  }
  const auto [xmin_it, xmax_it] = std::minmax_element(re.begin(), re.end());
  const auto [ymin_it, ymax_it] = std::minmax_element(im.begin(), im.end());
  const double cx = (*xmin_it + *xmax_it) / 2;
  const double cy = (*ymin_it + *ymax_it) / 2;
  // h is the half-height: 0.58 times the larger span, leaving a margin around the points. 1e-300
  // keeps it above 0 when every point coincides. For example, re from -2 to 2 and im from -1 to 1
  // give h = 2.32.
  const double h = 0.58 * std::max({*xmax_it - *xmin_it, *ymax_it - *ymin_it, 1e-300});
  const double wide = kPlotRight - kPlotLeft;
  const double high = kPlotBottom - kPlotTop;
  // The x half-width is h times the plot's width-to-height ratio, so one unit has the same pixel
  // length on both axes.
  double xlo = cx - h * wide / high;
  double xhi = cx + h * wide / high;
  double ylo = cy - h;
  double yhi = cy + h;
  // This guards the ends against a range that has collapsed or overflowed in the arithmetic above.
  pad_collapsed(xlo, xhi);
  pad_collapsed(ylo, yhi);
  const PlotAxis xa = x_axis(xlo, xhi);
  const PlotAxis ya = y_axis(ylo, yhi);
  // Maps values to pixels. py is flipped because SVG y grows downward.
  auto px = [&](double a) { return kPlotLeft + wide * (a - xlo) / (xhi - xlo); };
  auto py = [&](double b) { return kPlotBottom - high * (b - ylo) / (yhi - ylo); };

  // The body, in its order.
  std::string body;
  plot_frame_and_axes(body, xa, ya, "Real part", "Imaginary part", context.answer_text);
  body += "<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath>";
  // Traces and the circle are clipped to the plot area. The user's markers and labels are drawn
  // after the group closes, so they are not clipped.
  body += "<g clip-path=\"url(#CLIPID)\">";
  if (unit_circle) {
    // The radius is the pixel length of one real unit. Equal scale makes it fit the imaginary axis
    // too.
    svg_empty(body, "circle",
              {{"class", "mdp-c4"}, {"stroke-dasharray", "5 4"}, {"cx", svg_num1(px(0))}, {"cy", svg_num1(py(0))},
               {"r", svg_num1(std::fabs(px(1) - px(0)))}});
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (traces[k].empty()) continue;
    std::vector<PlotPoint> points;
    for (const auto& z : traces[k]) points.emplace_back(z);
    svg_empty(body, "path", {{"class", cycled_class("mdp-c", k)}, {"d", polyline_path(points, xa, ya)}});
  }
  body += "</g>";
  std::vector<std::string> root_texts;
  for (std::size_t i = 0; i < user_roots.size(); ++i) {
    const auto& [k, z] = user_roots[i];
    const double x = px(z.first);
    const double y = py(z.second);
    const std::string text = fill_format("{} = {}", {names[k], format_complex(z.first, z.second)});
    svg_empty(body, "circle", {{"class", "mdp-m"}, {"cx", svg_num1(x)}, {"cy", svg_num1(y)}, {"r", "6"}});
    // Each further label sits 16 pixels lower than the one before it, staggered by root order.
    svg_text(body, "text",
             {{"class", "mdp-mt"}, {"x", svg_num1(x + 9)}, {"y", svg_num1(y - 8 + 16 * static_cast<double>(i))}},
             text);
    root_texts.push_back(text);
  }

  FigureDraft draft;
  draft.body = std::move(body);
  // With a sweep input, the title and caption name it and its range. Without one, only the user's
  // roots are drawn.
  draft.title = s ? fill_format("The roots in the complex plane as {} varies", {input_entry_label(*s)})
                  : std::string("The roots in the complex plane");
  draft.caption = fill_format("Your inputs give {}.", {join_texts(root_texts, ", ")});
  if (s) {
    const auto [lo, hi] = sweep_range(*s);
    draft.caption += fill_format(" The lines trace each root as {} runs from {} to {} (the other inputs as entered).",
                                 {input_entry_label(*s), format4(lo), format4(hi)});
  }
  if (unit_circle) draft.caption += " Dashed: the unit circle.";
  return draft;
}

// ---------------------------------------------------------------------------
// Prefix figures.

std::vector<TextInput> text_inputs_for_prefixes(const PlanContext& context) {
  // At most two text inputs of 3 to 400 characters, made of spaces and alphabetic characters only,
  // in input order.
  std::vector<TextInput> found;
  for (const RequestInput& input : context.inputs) {
    if (found.size() == kMaxTextInputs) break;
    const InputInfo* info = info_named(context.input_infos, input.name);
    if (info == nullptr || info->type != InputType::Text) continue;
    const std::optional<std::string> text = input_value_text(input.value);
    if (!text) continue;
    const std::size_t chars = utf8_length(*text);
    if (chars < kMinPrefixText || chars > kMaxPrefixText) continue;
    bool letters = true;
    for (std::size_t pos = 0; pos < text->size() && letters;) {
      const char32_t c = utf8_next(*text, pos);
      letters = c == U' ' || is_alphabetic(c);
    }
    if (letters) found.push_back(TextInput{input.name, *text});
  }
  return found;
}

// Examples: length 5 with n = 10 gives 1..5. Length 100 with n = 4 gives 1, 34, 67, 100. n of 0 or
// 1 gives only the full length. With n of 2 or more, the last length is always the full text.
std::vector<std::size_t> prefix_lengths(std::size_t length, std::size_t n) {
  std::vector<std::size_t> lengths;
  if (n >= length) {
    for (std::size_t k = 1; k <= length; ++k) lengths.push_back(k);
  } else if (n <= 1) {
    lengths.push_back(length);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = 1 + i * (length - 1) / (n - 1);
      if (lengths.empty() || lengths.back() != k) lengths.push_back(k);
    }
  }
  return lengths;
}

std::vector<std::string> prefix_row_labels(const std::vector<std::size_t>& lengths, std::string_view text) {
  std::vector<std::string> labels;
  // Each label is the prefix passed through shorten_label_tail with a limit of 6.
  for (const std::size_t k : lengths) labels.push_back(shorten_label_tail(prefix_of(text, k), 6));
  return labels;
}

std::vector<std::string> prefix_column_labels(const std::vector<std::size_t>& lengths, std::string_view text) {
  return prefix_row_labels(lengths, text);
}

std::optional<FigureDraft> prefix_series_figure(SampleBudget& budget, const PlanContext& context,
                                                const TextInput& input) {
  if (context.target_refs.empty()) return std::nullopt;
  const OutputRef& target = context.target_refs.front();
  const std::size_t length = utf8_length(input.text);
  const std::optional<double> user = output_number(context.outputs, target);
  // The target for each prefix length; the full text is the user's answer.
  const std::uint64_t left = samples_left(budget);
  const std::vector<std::size_t> lengths =
      prefix_lengths(length, static_cast<std::size_t>(std::min<std::uint64_t>(left, kMaxSeriesLengths)));
  ChartSeries series;
  std::vector<std::optional<double>> ys;
  for (const std::size_t k : lengths) {
    // The full length takes the user's value from the first answer instead of a sample.
    const std::optional<double> y =
        k == length ? user
                    : sampled_target(budget, inputs_with_value(context.inputs, input.name, prefix_of(input.text, k)),
                                     target);
    ys.push_back(y);
    // A length with no value becomes a default PlotPoint, keeping its place in the series.
    series.points.push_back(y ? PlotPoint(std::pair{static_cast<double>(k), *y}) : PlotPoint());
  }
  // At least 3 points that are not flat, and the user's own value.
  const std::size_t present = static_cast<std::size_t>(std::count_if(ys.begin(), ys.end(), [](auto& y) { return y.has_value(); }));
  if (present < 3 || !values_differ(ys) || !user) return std::nullopt;

  const std::string label = output_label(context.outputs, target);
  FigureDraft draft;
  // The x axis runs from 1 to the full length. The user's full-input point is marked and labelled.
  draft.body = series_chart_body({series}, {}, fill_format("Length of the prefix of {}", {input.name}), 1.0,
                                 static_cast<double>(length), label,
                                 std::pair{static_cast<double>(length), *user}, "your full input",
                                 context.answer_text, true, false);
  const std::string subject = output_title_label(context, target);
  draft.title = fill_format("{} for growing prefixes of {}", {shorten_words(subject, 50), input.name});
  draft.caption = fill_format(
      "{} for the first 1, 2, ... letters of {}; the last point is your full input ({} = {}).",
      {subject, input.name, element_label(target), format4(*user)});
  return draft;
}

std::optional<FigureDraft> prefix_grid_figure(SampleBudget& budget, const PlanContext& context,
                                              const TextInput& first, const TextInput& second) {
  if (context.target_refs.empty()) return std::nullopt;
  const OutputRef& target = context.target_refs.front();
  // A square of n x n prefix lengths that the samples cover.
  const auto k = static_cast<std::size_t>(std::floor(std::sqrt(static_cast<double>(samples_left(budget)))));
  if (k < 3) return std::nullopt;
  const std::size_t n = std::min(k, kMaxGridSide);
  const std::size_t l1 = utf8_length(first.text);
  const std::size_t l2 = utf8_length(second.text);
  const std::vector<std::size_t> rows = prefix_lengths(l1, n);
  const std::vector<std::size_t> columns = prefix_lengths(l2, n);

  // Every cell; the bottom-right one is the user's answer.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::vector<double>> grid(rows.size(), std::vector<double>(columns.size(), nan));
  std::size_t finite = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      std::optional<double> y;
      // Both length lists end at the full text, so the last cell of the last row is the user's own
      // value and takes no sample.
      if (rows[r] == l1 && columns[c] == l2) {
        y = output_number(context.outputs, target);
      } else {
        const std::vector<RequestInput> inputs =
            inputs_with_value(inputs_with_value(context.inputs, first.name, prefix_of(first.text, rows[r])),
                              second.name, prefix_of(second.text, columns[c]));
        y = sampled_target(budget, inputs, target);
      }
      if (y) {
        grid[r][c] = *y;
        ++finite;
      }
    }
  }
  // At least 4 cells with a value.
  if (finite < 4) return std::nullopt;

  FigureDraft draft;
  // Rows follow the first text's prefixes and columns the second's. Cells without a value stay
  // NaN.
  draft.body = matrix_cells_body(grid, prefix_row_labels(rows, first.text), prefix_column_labels(columns, second.text),
                                 context.answer_text);
  const std::string subject = output_title_label(context, target);
  draft.title = fill_format("{} for the prefixes of {} and {}", {shorten_words(subject, 50), first.name, second.name});
  draft.caption = fill_format(
      "Each cell: {} for the first letters of {} (row, its last letters shown) and of {} (column); the "
      "bottom-right cell is your full input.",
      {lowercase_first(subject), first.name, second.name});
  return draft;
}

}  // namespace merido
