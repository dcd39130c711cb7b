// What a reader of a figure sees of its texts, measured as the in-image rule
// measures them (engine/svg/plot.hpp's advance widths of the embedded faces,
// in the faces and sizes that the style sheet gives each class), and the
// faults that make a text misstate or hide what it shows:
//   - two texts of one row closer than kTextGap (a label running into its
//     neighbour), or a text over a legend swatch;
//   - a text within kFrameGap of the plot frame's lines (a bar's value drawn
//     on the top line);
//   - a cell value wider than its cell;
//   - a label cut after its colon, that is inside its list of symbols
//     ("x1 y1, x2...");
//   - a bracket left open.
// A text box runs from its baseline up 0.76 of the size (the faces' ascent of
// digits and tall letters) and down 0.24 (their descent); texts turned by a
// transform (the y title) are not placed in rows.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/text.hpp"
#include "engine/svg/plot.hpp"
#include "tests/support/svg_support.hpp"

namespace merido::figure_text {

inline constexpr double kTextGap = 4.0;   // at least half a character of the smallest face
inline constexpr double kFrameGap = 3.0;  // clear of the frame's line and its stroke

struct TextBox {
  double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
  std::string text;  // unescaped
  std::string css;
};

inline std::string unescaped(std::string_view text) {
  std::string out = replace_all(text, "&lt;", "<");
  out = replace_all(out, "&gt;", ">");
  out = replace_all(out, "&quot;", "\"");
  return replace_all(out, "&amp;", "&");
}

// The face and size of a text of a style-sheet class; "font-size" wins.
inline std::pair<TextFace, double> face_of(const svg_test::Element& e) {
  static const std::map<std::string, std::pair<TextFace, double>> kClasses = {
      {"mdp-t", {TextFace::Mono, 14}},     {"mdp-l", {TextFace::SansBold, 15}}, {"mdp-mt", {TextFace::Mono, 15}},
      {"mdp-bt", {TextFace::SansBold, 13}}, {"mdp-lt", {TextFace::Sans, 13}},    {"mdp-vt", {TextFace::Mono, 13}},
      {"mdp-ht", {TextFace::Mono, 12}},
  };
  const auto found = kClasses.find(e.attr("class"));
  std::pair<TextFace, double> face = found == kClasses.end() ? std::pair{TextFace::Sans, 12.0} : found->second;
  if (!e.attr("font-size").empty()) face.second = e.num("font-size");
  return face;
}

inline TextBox box_of(const svg_test::Element& e) {
  const auto [face, size] = face_of(e);
  TextBox b;
  b.text = unescaped(e.content);
  b.css = e.attr("class");
  const double w = text_advance(b.text, face, size);
  const double x = e.num("x");
  const std::string anchor = e.attr("text-anchor");
  b.left = anchor == "middle" ? x - w / 2.0 : anchor == "end" ? x - w : x;
  b.right = b.left + w;
  b.top = e.num("y") - 0.76 * size;
  b.bottom = e.num("y") + 0.24 * size;
  return b;
}

// The texts placed in rows: every non-empty text element without a transform.
inline std::vector<TextBox> text_boxes(std::string_view svg) {
  std::vector<TextBox> boxes;
  for (const svg_test::Element& e : svg_test::elements_of(svg, "text")) {
    if (e.content.empty() || !e.attr("transform").empty()) continue;
    boxes.push_back(box_of(e));
  }
  return boxes;
}

inline bool rows_meet(const TextBox& a, const TextBox& b) { return a.top < b.bottom && b.top < a.bottom; }

// Whether a label is cut inside the list of symbols after its colon: a cut's
// "..." (one that follows a character, not a label's own ", ...") after ": ".
inline bool cut_after_colon(std::string_view text) {
  const std::size_t colon = text.find(": ");
  if (colon == std::string_view::npos) return false;
  for (std::size_t at = text.find("...", colon); at != std::string_view::npos; at = text.find("...", at + 3)) {
    if (at > 0 && text[at - 1] != ' ') return true;
  }
  return false;
}

inline bool bracket_left_open(std::string_view text) {
  int round = 0, square = 0;
  for (const char c : text) {
    round += c == '(' ? 1 : c == ')' ? -1 : 0;
    square += c == '[' ? 1 : c == ']' ? -1 : 0;
  }
  return round > 0 || square > 0;
}

// Every fault of one figure, each a line naming the texts at fault.
inline std::vector<std::string> text_faults(std::string_view title, std::string_view svg) {
  std::vector<std::string> faults;
  const std::vector<TextBox> boxes = text_boxes(svg);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const TextBox& a = boxes[i];
      const TextBox& b = boxes[j];
      if (!rows_meet(a, b)) continue;
      const double gap = std::max(b.left - a.right, a.left - b.right);
      if (gap < kTextGap) faults.push_back("\"" + a.text + "\" runs into \"" + b.text + "\"");
    }
  }
  const auto rects = svg_test::elements_of(svg, "rect");
  for (const svg_test::Element& r : rects) {
    // Legend swatches: 12 by 10.
    if (r.attr("width") != "12" || r.attr("height") != "10") continue;
    const double left = r.num("x"), top = r.num("y");
    for (const TextBox& b : boxes) {
      if (b.left < left + 12.0 + 2.0 && left - 2.0 < b.right && b.top < top + 10.0 && top < b.bottom) {
        faults.push_back("\"" + b.text + "\" runs into a legend swatch at x " + r.attr("x"));
      }
    }
  }
  const bool framed = svg.find(R"(<rect class="mdp-f" x="96" y="44" width="408" height="234"/>)") != std::string_view::npos;
  for (const TextBox& b : framed ? boxes : std::vector<TextBox>{}) {
    const bool across = b.right > kPlotLeft && b.left < kPlotRight;
    const bool up = b.bottom > kPlotTop && b.top < kPlotBottom;
    for (const double line : {kPlotTop, kPlotBottom}) {
      if (across && b.top - kFrameGap < line && line < b.bottom + kFrameGap) {
        faults.push_back("\"" + b.text + "\" stands on the frame's line at y " + std::to_string(line));
      }
    }
    for (const double line : {kPlotLeft, kPlotRight}) {
      if (up && b.left - kFrameGap < line && line < b.right + kFrameGap) {
        faults.push_back("\"" + b.text + "\" stands on the frame's line at x " + std::to_string(line));
      }
    }
  }
  // A cell's value follows the rect of its cell.
  const auto all = svg_test::elements(svg);
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (all[i].tag != "text" || all[i].attr("class") != "mdp-ht" || all[i - 1].tag != "rect") continue;
    const TextBox b = box_of(all[i]);
    const double left = all[i - 1].num("x");
    const double right = left + all[i - 1].num("width");
    if (b.left < left || b.right > right) faults.push_back("\"" + b.text + "\" is wider than its cell");
  }
  std::vector<std::string> labels = {std::string(title)};
  for (const svg_test::Element& e : svg_test::elements_of(svg, "text")) labels.push_back(unescaped(e.content));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (bracket_left_open(labels[i])) faults.push_back("\"" + labels[i] + "\" leaves a bracket open");
  }
  std::vector<std::string> titles = {std::string(title)};
  for (const std::string& t : svg_test::texts_of(svg, "mdp-l")) titles.push_back(unescaped(t));
  for (const std::string& t : titles) {
    if (cut_after_colon(t)) faults.push_back("\"" + t + "\" is cut inside its list of symbols");
  }
  return faults;
}

// The colour of each class named by the keys of a figure's shading: the band
// keys (a swatch of "mdp-d{k}" at x 104 and its text) and the legend of a
// grid ("mdp-b{k}" swatches at y 28 and their texts), as the palette index k.
inline std::map<std::string, std::size_t> key_colours(std::string_view svg) {
  std::map<std::string, std::size_t> colours;
  const auto all = svg_test::elements(svg);
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    const svg_test::Element& r = all[i];
    const svg_test::Element& t = all[i + 1];
    if (r.tag != "rect" || t.tag != "text" || t.attr("class") != "mdp-lt") continue;
    const std::string css = r.attr("class");
    const bool band_key = css.starts_with("mdp-d") && r.attr("x") == "104";
    const bool grid_key = css.starts_with("mdp-b") && r.attr("y") == "28";
    if (!band_key && !grid_key) continue;
    const std::string digit = css.substr(5);
    colours[unescaped(t.content)] = digit.empty() ? 0 : static_cast<std::size_t>(digit[0] - '1');
  }
  return colours;
}

}  // namespace merido::figure_text
