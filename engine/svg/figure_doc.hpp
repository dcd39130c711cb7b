// The figure document: drafts, figures, the one-line SVG document with its
// style sheet, and the conventions every body writes SVG text by.
//
// A figure kind returns a FigureDraft (title, body, caption) or nothing when it
// does not apply. push_figure wraps a draft into a self-contained 520 x 340
// document, gives it its ids and appends it, never holding more than four. The
// number writers are the only way coordinates reach the text, so every body
// writes the same digits for the same double. Everything here is pure: no
// state, safe on any thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace merido {

struct FigureDraft {
  std::string title;    // plain text
  std::string body;     // SVG elements, escaped; "CLIPID" stands for the clip id
  std::string caption;  // plain text
};

struct Figure {
  std::string slug;     // "{key}-live-{n}"
  std::string title;    // the draft's title, not escaped
  std::string svg;      // the whole document
  std::string caption;  // the draft's caption and the inputs sentence
};

inline constexpr std::size_t kMaxFigures = 4;

// The placeholder a body writes where its clip path's id is meant.
inline constexpr std::string_view kClipPlaceholder = "CLIPID";

// The style sheet of every figure: 30 rules, no white space.
extern const std::string_view kFigureStyleSheet;

// Appends the draft as figure n = size + 1 while fewer than four are held; an
// absent draft or a full list leaves `figures` unchanged. `key` is the
// capability key with "_" already turned into "-".
void push_figure(std::string_view inputs_sentence, std::string_view key, std::vector<Figure>& figures,
                 std::optional<FigureDraft> draft);

// "&", then "<", ">" and the double quote as entities; nothing else.
std::string xml_escape(std::string_view text);

// Fixed notation on the exact double, ties to even, never an exponent (a huge
// value is written out in full): one decimal ("96.0"), two decimals, whole
// ("14").
std::string svg_num1(double x);
std::string svg_num2(double x);
std::string svg_whole(double x);
// The shortest fixed text that reads back as the same double ("96", "0.5").
std::string svg_plain(double x);

// The k-th class of a row of four, cycling: "mdp-c", "mdp-c2", "mdp-c3",
// "mdp-c4" for the stem "mdp-c".
std::string cycled_class(std::string_view stem, std::size_t k);

using SvgAttrs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// <tag a="v" .../> with the attribute values written as given (already
// escaped or numeric).
void svg_empty(std::string& out, std::string_view tag, SvgAttrs attrs);
// <tag a="v" ...>content</tag> with `content` escaped here.
void svg_text(std::string& out, std::string_view tag, SvgAttrs attrs, std::string_view content);
// <tag a="v" ...> alone, for a group the caller closes.
void svg_open(std::string& out, std::string_view tag, SvgAttrs attrs);

}  // namespace merido
