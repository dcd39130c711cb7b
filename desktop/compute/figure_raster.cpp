#include "desktop/compute/figure_raster.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <librsvg/rsvg.h>
#include <mutex>
#include <pango/pangocairo.h>
#include <shared_mutex>

#include "assets/embedded.hpp"
#include "engine/base/ascii.hpp"

namespace merido {

namespace {

// ---------------------------------------------------------------------------
// Numbers and path data.

constexpr double kNumberLimit = 100000.0;
constexpr double kPathLimit = 3000.0;
constexpr double kClipLeft = -4000.0, kClipRight = 4520.0, kClipTop = -4000.0, kClipBottom = 4340.0;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The whole text read as a double (an infinity for a magnitude beyond the
// double range); none when any of it is left over.
std::optional<double> read_double(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double x = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return x;
}

void finish_number_token(std::string& out, std::string& token) {
  if (token.empty()) return;
  const std::optional<double> x = read_double(token);
  if (!x || std::fabs(*x) <= kNumberLimit) {
    out += token;
  } else if (std::isinf(*x)) {
    out += '0';
  } else {
    out += svg_number_text(std::clamp(*x, -kNumberLimit, kNumberLimit));
  }
  token.clear();
}

struct PathSegment {
  char command;
  std::vector<double> numbers;
};

// The segments of absolute M/L path data with finite numbers in pairs; none
// for anything else (relative or curve commands, a number before the first
// command, a number that does not read or is infinite, an odd count).
std::optional<std::vector<PathSegment>> read_move_line_path(std::string_view value) {
  std::vector<PathSegment> segments;
  std::string number;
  bool well_formed = true;
  const auto finish = [&] {
    if (number.empty()) return;
    const std::optional<double> x = read_double(number);
    if (!x || !std::isfinite(*x) || segments.empty()) {
      well_formed = false;
    } else {
      segments.back().numbers.push_back(*x);
    }
    number.clear();
  };
  for (const char c : value) {
    if (is_ascii_letter(c) && c != 'e' && c != 'E') {
      finish();
      segments.push_back({c, {}});
    } else if (c == 'e' || c == 'E') {
      number += c;
    } else if (is_blank(c) || c == ',') {
      finish();
    } else if (c == '-') {
      if (!number.empty() && number.back() != 'e' && number.back() != 'E') finish();
      number += c;
    } else {
      number += c;
    }
  }
  finish();
  if (!well_formed) return std::nullopt;
  for (const PathSegment& segment : segments) {
    if ((segment.command != 'M' && segment.command != 'L') || segment.numbers.size() % 2 != 0) return std::nullopt;
  }
  return segments;
}

struct Point {
  double x, y;
  bool operator==(const Point&) const = default;
};

bool inside_clip(Point p) {
  return p.x >= kClipLeft && p.x <= kClipRight && p.y >= kClipTop && p.y <= kClipBottom;
}

// The part of the segment p → q inside the clip window, as the parameters
// (t0, t1) along it; none when no part is inside.
std::optional<std::pair<double, double>> clip_segment(Point p, Point q) {
  const double dx = q.x - p.x, dy = q.y - p.y;
  const std::array<double, 4> edge_p{-dx, dx, -dy, dy};
  const std::array<double, 4> edge_q{p.x - kClipLeft, kClipRight - p.x, p.y - kClipTop, kClipBottom - p.y};
  double t0 = 0.0, t1 = 1.0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (edge_p[i] == 0.0) {
      if (edge_q[i] < 0.0) return std::nullopt;  // parallel to this edge and outside it
      continue;
    }
    const double r = edge_q[i] / edge_p[i];
    if (edge_p[i] < 0.0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
  }
  if (t0 > t1) return std::nullopt;
  return std::pair{t0, t1};
}

void write_point(std::string& out, char command, Point p) {
  out += command;
  out += svg_number_text(p.x);
  out += ',';
  out += svg_number_text(p.y);
  out += ' ';
}

std::string clipped_path(const std::vector<PathSegment>& segments) {
  std::string out;
  std::optional<Point> previous;
  std::optional<Point> written;
  for (const PathSegment& segment : segments) {
    for (std::size_t i = 0; i + 1 < segment.numbers.size(); i += 2) {
      const Point q{segment.numbers[i], segment.numbers[i + 1]};
      if ((segment.command == 'M' && i == 0) || !previous) {
        if (inside_clip(q)) {
          write_point(out, 'M', q);
          written = q;
        }
      } else if (const auto t = clip_segment(*previous, q)) {
        const Point p = *previous;
        const Point start{p.x + t->first * (q.x - p.x), p.y + t->first * (q.y - p.y)};
        const Point end{p.x + t->second * (q.x - p.x), p.y + t->second * (q.y - p.y)};
        if (!written || start != *written) write_point(out, 'M', start);
        write_point(out, 'L', end);
        written = end;
      }
      previous = q;
    }
  }
  while (!out.empty() && is_blank(out.back())) out.pop_back();
  return out.empty() ? std::string("M0,0") : out;
}

constexpr std::array<std::string_view, 14> kNumberAttributes{
    "x", "y", "r", "cx", "cy", "x1", "y1", "x2", "y2", "rx", "ry", "width", "height", "points"};

bool is_name_character(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '_'; }

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// ---------------------------------------------------------------------------
// Underscores.
//
// The faces draw "_" as a bar far thinner than their other strokes: DejaVu
// Sans Mono 80 units of 2048 high (half its hyphen's 164), DejaVu Sans 141,
// DejaVu Sans Bold 190. In the monospaced labels at 14 that is 0.55 units of
// the figure, which a figure shown at its two-column size draws 0.6 pixels
// high, split over two rows at half strength: "angle_sum" reads as
// "angle sum". Hinting would not help, since the reader draws glyphs as
// outlines, unhinted. So each run of underscores is stroked in its text's own
// colour, the stroke adding to the bar what it lacks of kUnderscoreHeight.

constexpr double kUnderscoreHeight = 1.5;
constexpr double kMonoUnderscore = 80.0 / 2048.0, kSansUnderscore = 141.0 / 2048.0, kBoldUnderscore = 190.0 / 2048.0;
constexpr double kDocumentFontSize = 12.0;  // the root element's

// What a class's rule, or an element's own attributes, say of its text.
struct TextLook {
  std::string fill;
  std::optional<double> size;
  bool mono = false;
  bool bold = false;
};

std::optional<double> leading_number(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && (is_ascii_digit(text[n]) || text[n] == '.')) ++n;
  return read_double(text.substr(0, n));
}

// The declarations of one rule or one style attribute into `look`.
void read_declarations(std::string_view declarations, TextLook& look) {
  while (!declarations.empty()) {
    const std::size_t end = std::min(declarations.find(';'), declarations.size());
    const std::string_view declaration = declarations.substr(0, end);
    declarations.remove_prefix(std::min(end + 1, declarations.size()));
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = declaration.substr(0, colon), value = declaration.substr(colon + 1);
    if (name == "fill") {
      look.fill = std::string(value);
    } else if (name == "font-size") {
      look.size = leading_number(value);
    } else if (name == "font-family") {
      look.mono = value.find("monospace") != std::string_view::npos;
    } else if (name == "font-weight") {
      look.bold = value == "bold" || value.starts_with('6') || value.starts_with('7') || value.starts_with('8') ||
                  value.starts_with('9');
    }
  }
}

// Each class of the document's style sheet with what its rules say.
std::vector<std::pair<std::string, TextLook>> style_sheet_looks(std::string_view svg) {
  std::vector<std::pair<std::string, TextLook>> looks;
  const std::size_t open = svg.find("<style>");
  const std::size_t close = svg.find("</style>");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return looks;
  std::string_view sheet = svg.substr(open + 7, close - open - 7);
  while (!sheet.empty()) {
    const std::size_t brace = sheet.find('{'), end = sheet.find('}');
    if (brace == std::string_view::npos || end == std::string_view::npos || end < brace) break;
    std::string_view selectors = sheet.substr(0, brace);
    const std::string_view declarations = sheet.substr(brace + 1, end - brace - 1);
    sheet.remove_prefix(end + 1);
    while (!selectors.empty()) {
      const std::size_t comma = std::min(selectors.find(','), selectors.size());
      std::string_view selector = selectors.substr(0, comma);
      selectors.remove_prefix(std::min(comma + 1, selectors.size()));
      if (!selector.starts_with('.')) continue;
      selector.remove_prefix(1);
      auto known = std::find_if(looks.begin(), looks.end(), [selector](const auto& l) { return l.first == selector; });
      if (known == looks.end()) known = looks.insert(looks.end(), {std::string(selector), TextLook{}});
      read_declarations(declarations, known->second);
    }
  }
  return looks;
}

// The value of attribute `name` in a start tag, empty when it has none.
std::string_view tag_attribute(std::string_view tag, std::string_view name) {
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    if (at == 0 || tag[at - 1] != ' ' || tag.substr(at + name.size(), 2) != "=\"") continue;
    const std::size_t start = at + name.size() + 2;
    const std::size_t end = tag.find('"', start);
    if (end == std::string_view::npos) return {};
    return tag.substr(start, end - start);
  }
  return {};
}

// `svg` with every run of underscores in a text element's content stroked,
// as described above. Text whose content holds other elements is left alone.
std::string stroke_underscores(const std::string& svg) {
  if (svg.find('_') == std::string::npos) return svg;
  const std::vector<std::pair<std::string, TextLook>> looks = style_sheet_looks(svg);
  std::string out;
  out.reserve(svg.size());
  std::size_t from = 0;
  for (std::size_t at = svg.find("<text ", from); at != std::string::npos; at = svg.find("<text ", from)) {
    const std::size_t tag_end = svg.find('>', at);
    if (tag_end == std::string::npos) break;
    const std::size_t content_end = svg.find('<', tag_end);
    if (content_end == std::string::npos) break;
    const std::string_view tag(svg.data() + at, tag_end - at);
    const std::string_view content(svg.data() + tag_end + 1, content_end - tag_end - 1);
    out.append(svg, from, tag_end + 1 - from);
    from = content_end;
    if (content.find('_') == std::string_view::npos || svg.compare(content_end, 7, "</text>") != 0) {
      out.append(content);
      continue;
    }
    // The class's rule sets the face and wins over the element's font-size
    // attribute; the element's own style sets the colour where it has one.
    TextLook look;
    const std::string_view css = tag_attribute(tag, "class");
    const auto rule = std::find_if(looks.begin(), looks.end(), [css](const auto& l) { return l.first == css; });
    if (rule != looks.end()) look = rule->second;
    if (!look.size) look.size = leading_number(tag_attribute(tag, "font-size"));
    read_declarations(tag_attribute(tag, "style"), look);
    const double size = look.size.value_or(kDocumentFontSize);
    const double bar = size * (look.mono ? kMonoUnderscore : look.bold ? kBoldUnderscore : kSansUnderscore);
    if (bar >= kUnderscoreHeight || look.fill.empty() || look.fill == "none") {
      out.append(content);
      continue;
    }
    const std::string open = "<tspan style=\"stroke:" + look.fill + ";stroke-width:" +
                             svg_number_text(std::ceil((kUnderscoreHeight - bar) * 100.0) / 100.0) + "\">";
    for (std::size_t i = 0; i < content.size();) {
      if (content[i] != '_') {
        out += content[i++];
        continue;
      }
      std::size_t run = i;
      while (run < content.size() && content[run] == '_') ++run;
      out += open;
      out.append(content.substr(i, run - i));
      out += "</tspan>";
      i = run;
    }
  }
  out.append(svg, from, std::string::npos);
  return out;
}

// ---------------------------------------------------------------------------
// Fonts.

// The generic families onto the built-in faces; every other family falls
// back to DejaVu Sans, appended last to each pattern.
constexpr std::string_view kFontRules = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>system-ui</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="pattern"><edit name="family" mode="append_last"><string>DejaVu Sans</string></edit></match>
</fontconfig>
)";

constexpr std::array<std::string_view, 3> kFigureFaces{"sans", "bold", "mono"};

struct FontState {
  std::once_flag once;
  FigureFontDb db;
  std::vector<int> files;
  // Held shared by every render and exclusively by the teardown at exit, so
  // that the fonts are never released under a render.
  std::shared_mutex use;
  bool released = false;
};

// Never destroyed: a detached render may still run while the process ends.
FontState& font_state() {
  static FontState* state = new FontState;
  return *state;
}

// A face's bytes in an anonymous memory file, kept open for the whole
// process: the text shaper reopens the face by its path whenever it wants.
int face_file(std::string_view face) {
  const std::span<const unsigned char> bytes = embedded_font(face);
  if (bytes.empty()) return -1;
  const int fd = memfd_create("merido-font", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    written += static_cast<std::size_t>(n);
  }
  return fd;
}

// Leaves no font object for the leak checker: the calling thread's font map,
// the configuration and fontconfig's own state. Skipped while a render runs
// (the process is ending anyway).
void release_figure_fonts() {
  FontState& state = font_state();
  std::unique_lock lock(state.use, std::try_to_lock);
  if (!lock.owns_lock() || state.released) return;
  state.released = true;
  pango_cairo_font_map_set_default(nullptr);
  if (state.db.config != nullptr) FcConfigDestroy(state.db.config);
  state.db.config = nullptr;
  FcFini();
  for (const int fd : state.files) close(fd);
  state.files.clear();
}

void build_font_db(FontState& state) {
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return;
  bool ok = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontRules.data()), FcTrue);
  for (const std::string_view face : kFigureFaces) {
    const int fd = face_file(face);
    if (fd < 0) {
      ok = false;
      break;
    }
    state.files.push_back(fd);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ok = ok && FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
  }
  // Current before any text is shaped on any thread: otherwise the shaper
  // would load the system's configuration and caches.
  if (!ok || !FcConfigSetCurrent(config)) {
    FcConfigDestroy(config);
    for (const int fd : state.files) close(fd);
    state.files.clear();
    return;
  }
  state.db.config = config;
  std::atexit(release_figure_fonts);
}

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
void unref_handle(RsvgHandle* handle) { g_object_unref(handle); }
using HandlePtr = std::unique_ptr<RsvgHandle, Deleter<RsvgHandle, unref_handle>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;

std::uint32_t pixel_count(float x) {
  // Negative and NaN give 0, too large saturates, as a float-to-int cast
  // that cannot fail would.
  if (!(x > 0.0f)) return 0;
  if (x >= 4294967295.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(x);
}

}  // namespace

std::string svg_number_text(double x) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.2f", x);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

std::string clean_svg_number(std::string_view value) {
  std::string out;
  std::string token;
  for (const char c : value) {
    if (is_ascii_digit(c) || c == '.') {
      token += c;
    } else if (c == '+' || c == '-') {
      if (token.empty() || token.back() == 'e' || token.back() == 'E') {
        token += c;
      } else {
        finish_number_token(out, token);
        out += c;
      }
    } else if ((c == 'e' || c == 'E') && !token.empty()) {
      token += c;
    } else {
      finish_number_token(out, token);
      out += c;
    }
  }
  finish_number_token(out, token);
  return out;
}

std::string clip_path_data(std::string_view value) {
  const std::optional<std::vector<PathSegment>> segments = read_move_line_path(value);
  if (!segments) return clean_svg_number(value);
  bool within = true;
  for (const PathSegment& segment : *segments) {
    for (const double x : segment.numbers) within = within && std::fabs(x) <= kPathLimit;
  }
  if (within) return std::string(value);
  return clipped_path(*segments);
}

std::string prepare_figure_svg(std::string_view svg, bool dark) {
  std::string out;
  out.reserve(svg.size());
  std::size_t from = 0;  // copied up to here
  for (;;) {
    const std::size_t equals = svg.find("=\"", from);
    if (equals == std::string_view::npos) break;
    const std::size_t value_start = equals + 2;
    const std::size_t close = svg.find('"', value_start);
    if (close == std::string_view::npos) break;
    std::size_t name_start = equals;
    while (name_start > 0 && is_name_character(svg[name_start - 1])) --name_start;
    const std::string_view name = svg.substr(name_start, equals - name_start);
    const std::string_view value = svg.substr(value_start, close - value_start);
    out.append(svg.substr(from, value_start - from));
    // Only a whole attribute name after a blank: "stroke-width" and
    // "font-size" end in no rewritten name.
    const bool after_blank = name_start > 0 && is_blank(svg[name_start - 1]);
    if (after_blank && name == "d") {
      out += clip_path_data(value);
    } else if (after_blank && std::find(kNumberAttributes.begin(), kNumberAttributes.end(), name) !=
                                  kNumberAttributes.end()) {
      out += clean_svg_number(value);
    } else {
      out.append(value);
    }
    from = close;
  }
  out.append(svg.substr(from));
  if (dark) {
    replace_all(out, "#85828f", "#b4b1bf");
    replace_all(out, "#7f7c8a", "#b9b6c4");
    replace_all(out, "#8a8794", "#a19eac");
    replace_all(out, "#1d1b26", "#e8e6ef");  // a value inside its bar: the text colour of the theme
    replace_all(out, "#121117", "#ffffff");  // a value on a grid cell: the lightest colour of the palette
  }
  return stroke_underscores(out);
}

std::pair<std::uint32_t, std::uint32_t> raster_size(double width, double height, float scale) {
  const auto side = [scale](double length) {
    std::uint32_t n = pixel_count(std::ceil(static_cast<float>(length) * scale));
    return std::clamp<std::uint32_t>(n, 1, 4096);
  };
  return {side(width), side(height)};
}

void unpremultiply_in_place(std::uint8_t* pixels, std::size_t count) {
  // The formula for every (alpha, colour) pair, worked out once: a table of
  // 64 KiB instead of a division per colour of every pixel.
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(256 * 256);
    for (int a = 1; a < 255; ++a) {
      // In doubles, as every number here is unless said otherwise.
      const double coverage = static_cast<double>(a) / 255.0;
      for (int c = 0; c < 256; ++c) {
        t[a * 256 + c] =
            static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, static_cast<double>(c) / coverage + 0.5)));
      }
    }
    for (int c = 0; c < 256; ++c) t[255 * 256 + c] = static_cast<std::uint8_t>(c);
    return t;  // alpha 0 stays all zero
  }();
  for (std::uint8_t* px = pixels; px != pixels + 4 * count; px += 4) {
    std::uint32_t word;
    std::memcpy(&word, px, 4);
    if (word == 0) continue;  // most of a figure: its background is transparent
    const std::uint32_t a = word >> 24;
    const std::uint8_t* colour = table.data() + a * 256;
    px[0] = colour[(word >> 16) & 0xFF];
    px[1] = colour[(word >> 8) & 0xFF];
    px[2] = colour[word & 0xFF];
    px[3] = static_cast<std::uint8_t>(a);
  }
}

std::vector<std::uint8_t> unpremultiplied_rgba(const unsigned char* data, int stride, std::uint32_t width,
                                               std::uint32_t height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(out.data() + std::size_t{y} * width * 4, data + static_cast<std::ptrdiff_t>(y) * stride,
                std::size_t{width} * 4);
  }
  unpremultiply_in_place(out.data(), std::size_t{width} * height);
  return out;
}

const FigureFontDb& figure_font_db() {
  FontState& state = font_state();
  std::call_once(state.once, [&state] { build_font_db(state); });
  return state.db;
}

std::vector<std::string> figure_font_families() {
  std::vector<std::string> families;
  FcConfig* config = figure_font_db().config;
  if (config == nullptr) return families;
  for (const FcSetName set : {FcSetSystem, FcSetApplication}) {
    const FcFontSet* fonts = FcConfigGetFonts(config, set);
    if (fonts == nullptr) continue;
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
        families.emplace_back(reinterpret_cast<const char*>(family));
      }
    }
  }
  return families;
}

std::string figure_font_match(std::string_view family) {
  FcConfig* config = figure_font_db().config;
  if (config == nullptr) return "";
  FcPattern* pattern = FcPatternCreate();
  const std::string name(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return "";
  FcChar8* found = nullptr;
  FcChar8* style = nullptr;
  std::string text;
  if (FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch) text = reinterpret_cast<const char*>(found);
  if (FcPatternGetString(match, FC_STYLE, 0, &style) == FcResultMatch) {
    text += '/';
    text += reinterpret_cast<const char*>(style);
  }
  FcPatternDestroy(match);
  return text;
}

std::optional<FigureRaster> svg_to_image(std::string_view svg, bool dark, float scale) {
  if (svg.empty()) return std::nullopt;
  const std::string text = prepare_figure_svg(svg, dark);
  if (figure_font_db().config == nullptr) return std::nullopt;
  FontState& state = font_state();
  std::shared_lock in_use(state.use);
  if (state.released) return std::nullopt;

  // No base file: the document cannot load anything from outside.
  GError* error = nullptr;
  HandlePtr handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error));
  if (error != nullptr) g_error_free(error);
  if (!handle) return std::nullopt;
  gdouble width = 0.0, height = 0.0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) return std::nullopt;

  const auto [pixels_wide, pixels_high] = raster_size(width, height, scale);
  // Cairo draws straight into the raster's bytes, which start transparent;
  // its words are then turned into unmultiplied RGBA in place.
  FigureRaster raster;
  raster.width = pixels_wide;
  raster.height = pixels_high;
  raster.pixels.resize(std::size_t{pixels_wide} * pixels_high * 4);
  const int stride = static_cast<int>(pixels_wide * 4);
  SurfacePtr surface(cairo_image_surface_create_for_data(raster.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                         static_cast<int>(pixels_wide), static_cast<int>(pixels_high),
                                                         stride));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    CairoPtr cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale, scale);
    const RsvgRectangle viewport{0.0, 0.0, width, height};
    const gboolean rendered = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error);
    if (error != nullptr) g_error_free(error);
    if (!rendered) return std::nullopt;
  }
  cairo_surface_flush(surface.get());
  surface.reset();
  unpremultiply_in_place(raster.pixels.data(), std::size_t{pixels_wide} * pixels_high);
  return raster;
}

std::vector<FigureTexture> figure_textures(TextureMaker& maker, std::vector<FigureImage> images) {
  std::vector<FigureTexture> out;
  out.reserve(images.size());
  for (FigureImage& image : images) {
    std::optional<TextureHandle> texture;
    if (image.image) texture = maker.load("fig-" + image.slug, *image.image, TextureOptions{});
    out.push_back({texture, std::move(image)});
  }
  return out;
}

}  // namespace merido

#if defined(__SANITIZE_ADDRESS__)
// The text shaper matches and sorts every font set on its own fontconfig
// thread. A sort still queued when the process ends keeps its patterns and a
// reference to our configuration, so the font teardown cannot free them; under
// load that happens in any process that drew text. The leak checker sees only
// fontconfig's own frames on those allocations, so they are passed over by the
// library's name. (Read by the leak checker of sanitizer builds only.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }
#endif
