/*
 * Wraps figure drafts into self-contained SVG documents and supplies the small writers that every
 * body uses to append tags and numbers to a string. push_figure numbers the draft by its place in
 * the list and derives its ids from that number. It then writes the root element, the shared style
 * sheet, the escaped title and description, and the body with its clip placeholder replaced.
 * svg_open, svg_empty and svg_text append to the caller's string; only svg_text escapes, so
 * attribute values must arrive escaped or numeric. All four number writers go through fixed_text,
 * so one double always yields one text.
 */
#include "engine/svg/figure_doc.hpp"

#include <charconv>
#include <system_error>

#include "engine/base/text.hpp"

namespace merido {

namespace {

constexpr std::string_view kStyleSheetText =
    ".mdp-g{stroke:#8a879455;stroke-width:1}"
    ".mdp-f{fill:none;stroke:#8a8794}"
    ".mdp-t{fill:#85828f;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:14px}"
    ".mdp-l{fill:#7f7c8a;font-size:15px;font-weight:600}"
    ".mdp-c{fill:none;stroke:#e0306f;stroke-width:2.6;stroke-linejoin:round;stroke-linecap:round}"
    ".mdp-c2,.mdp-c3,.mdp-c4{fill:none;stroke-width:2.4;stroke-linejoin:round;stroke-linecap:round}"
    ".mdp-c2{stroke:#18a874}"
    ".mdp-c3{stroke:#7a5cf0}"
    ".mdp-c4{stroke:#8a8794;stroke-width:1.8}"
    ".mdp-m{fill:#18a874;stroke:#8a8794;stroke-width:1}"
    ".mdp-mt{fill:#18a874;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:15px;font-weight:600}"
    ".mdp-d{fill:#e0306f}"
    ".mdp-d2{fill:#18a874}"
    ".mdp-d3{fill:#7a5cf0}"
    ".mdp-d4{fill:#8a8794}"
    ".mdp-b{fill:#e0306f99}"
    ".mdp-b2{fill:#18a87499}"
    ".mdp-b3{fill:#7a5cf099}"
    ".mdp-b4{fill:#8a879473}"
    ".mdp-s{fill:#e0306f40}"
    ".mdp-s2{fill:#18a87440}"
    ".mdp-s3{fill:#7a5cf040}"
    ".mdp-s4{fill:#8a879440}"
    ".mdp-bt{fill:#7f7c8a;font-size:13px;font-weight:600}"
    ".mdp-lt{fill:#7f7c8a;font-size:13px}"
    ".mdp-k{fill:none;stroke:#8a8794;stroke-width:2}"
    ".mdp-vt{fill:#18a874;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:13px}"
    ".mdp-hp{fill:#e0306f}"
    ".mdp-hn{fill:#7a5cf0}"
    ".mdp-ht{fill:#7f7c8a;font-family:ui-monospace,Menlo,Consolas,monospace}";

// Ties the sheet to its stated length, so editing any rule fails to compile until this number is
// updated as well.
static_assert(kStyleSheetText.size() == 1230, "the style sheet is 30 rules in 1230 bytes");

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

// Fixed notation of the exact double; the buffer holds the 309 digits of the
// largest double and its decimals.
std::string fixed_text(double x, std::optional<int> decimals) {
  char buf[400];
  // With a decimal count the value is rounded to that many places; without one, to_chars writes
  // the shortest fixed text that reads back as the same double.
  const auto result = decimals ? std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, *decimals)
                               : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  // If to_chars fails, the written number becomes "0" rather than an empty attribute.
  return result.ec == std::errc() ? std::string(buf, result.ptr) : std::string("0");
}

void write_attrs(std::string& out, SvgAttrs attrs) {
  for (const auto& [name, value] : attrs) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
  }
}

}  // namespace

const std::string_view kFigureStyleSheet = kStyleSheetText;

// Attributes are always written inside double quotes by write_attrs, which is why the double quote
// is the only quote given an entity; the reserve is only a starting size, since each entity grows
// the text.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string svg_num1(double x) { return fixed_text(x, 1); }
std::string svg_num2(double x) { return fixed_text(x, 2); }
std::string svg_whole(double x) { return fixed_text(x, 0); }
std::string svg_plain(double x) { return fixed_text(x, std::nullopt); }

std::string cycled_class(std::string_view stem, std::size_t k) {
  std::string name(stem);
  // Slot 0 keeps the bare stem and the others add a digit one higher than the slot: k = 5 gives
  // slot 1 and "mdp-c2".
  const std::size_t slot = k % 4;
  if (slot > 0) name += static_cast<char>('1' + slot);
  return name;
}

void svg_empty(std::string& out, std::string_view tag, SvgAttrs attrs) {
  out += '<';
  out += tag;
  write_attrs(out, attrs);
  out += "/>";
}

void svg_open(std::string& out, std::string_view tag, SvgAttrs attrs) {
  out += '<';
  out += tag;
  write_attrs(out, attrs);
  out += '>';
}

void svg_text(std::string& out, std::string_view tag, SvgAttrs attrs, std::string_view content) {
  svg_open(out, tag, attrs);
  out += xml_escape(content);
  out += "</";
  out += tag;
  out += '>';
}

void push_figure(std::string_view inputs_sentence, std::string_view key, std::vector<Figure>& figures,
                 std::optional<FigureDraft> draft) {
  if (!draft) return;
  std::string caption = std::move(draft->caption);
  caption += inputs_sentence;
  // The cap is checked before any id is made, so n always runs from 1 to 4 within one list.
  if (figures.size() >= kMaxFigures) return;

  // For key "a-b" as the third figure: the id is "mdr-a-b-3", the title id is "mdr-a-b-3-t" and
  // the slug is "a-b-live-3".
  const std::string n = std::to_string(figures.size() + 1);
  const std::string id = fill_format("mdr-{}-{}", {key, n});
  const std::string title_id = id + "-t";
  const std::string desc_id = id + "-d";
  std::string svg;
  svg.reserve(kStyleSheetText.size() + draft->body.size() + caption.size() + 512);
  // The aria references name the title and desc ids written just below; width and height equal the
  // view box, so one unit is one pixel.
  svg_open(svg, "svg",
           {{"class", "mdp"}, {"viewBox", "0 0 520 340"}, {"role", "img"}, {"aria-labelledby", title_id},
            {"aria-describedby", desc_id}, {"xmlns", kSvgNamespace}, {"font-family", "system-ui, sans-serif"},
            {"font-size", "12"}, {"width", "520"}, {"height", "340"}});
  svg += "<style>";
  svg += kStyleSheetText;
  svg += "</style>";
  svg_text(svg, "title", {{"id", title_id}}, draft->title);
  svg_text(svg, "desc", {{"id", desc_id}}, caption);
  // Each figure of a list gets its own clip id (e.g. "mdr-a-b-3-k"), so figures inlined on one
  // page do not share a clip path.
  svg += replace_all(draft->body, kClipPlaceholder, id + "-k");
  svg += "</svg>";

  // The stored title stays unescaped; only its copy inside the document was escaped by svg_text.
  figures.push_back(Figure{fill_format("{}-live-{}", {key, n}), std::move(draft->title), std::move(svg),
                           std::move(caption)});
}

}  // namespace merido
