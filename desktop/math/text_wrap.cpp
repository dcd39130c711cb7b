#include "desktop/math/text_wrap.hpp"

#include <algorithm>
#include <utility>

#include <imgui_internal.h>

#include "engine/base/ascii.hpp"

namespace merido {

namespace {

struct Glyph {
  unsigned int c;
  std::size_t next;
};

// One character, decoded as ImGui decodes it (a broken sequence is one
// replacement character).
Glyph decode(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {byte, pos + 1};
  unsigned int c = 0;
  const int n = ImTextCharFromUtf8(&c, text.data() + pos, text.data() + text.size());
  return {c, pos + static_cast<std::size_t>(std::max(n, 1))};
}

// ImGui's blanks: where its own wrap may break.
bool is_blank(unsigned int c) { return c == ' ' || c == '\t' || c == 0x3000; }

// The punctuation after which ImGui's wrap may break inside a word.
bool breaks_after(unsigned int c) { return c == '.' || c == ',' || c == ';' || c == '!' || c == '?' || c == '"'; }

// The advance in the font's own units; a carriage return draws nothing.
float advance(const ImFont& font, unsigned int c) {
  if (c == '\r') return 0.0f;
  return c < static_cast<unsigned int>(font.IndexAdvanceX.Size) ? font.IndexAdvanceX[static_cast<int>(c)]
                                                                 : font.FallbackAdvanceX;
}

// The end of the number that starts at `pos`, or `pos` when none does: a
// sign, digits and points with a digit among them (a comma between digits
// groups them), and an exponent.
std::size_t number_end(std::string_view text, std::size_t pos, std::size_t end) {
  std::size_t p = pos;
  if (p < end && (text[p] == '-' || text[p] == '+')) ++p;
  bool digit = false;
  while (p < end) {
    if (is_ascii_digit(text[p])) {
      digit = true;
    } else if (!(text[p] == '.' || (text[p] == ',' && digit && p + 1 < end && is_ascii_digit(text[p + 1])))) {
      break;
    }
    ++p;
  }
  if (!digit) return pos;
  if (p < end && (text[p] == 'e' || text[p] == 'E')) {
    std::size_t q = p + 1;
    if (q < end && (text[q] == '-' || text[q] == '+')) ++q;
    if (q < end && is_ascii_digit(text[q])) {
      while (q < end && is_ascii_digit(text[q])) ++q;
      p = q;
    }
  }
  return p;
}

// Where the number that a cut at `cut` would split begins, among the
// numbers of the bytes [begin, end); `cut` itself when it splits none.
std::size_t number_around(std::string_view text, std::size_t begin, std::size_t end, std::size_t cut) {
  for (std::size_t p = begin; p < end && p < cut;) {
    const std::size_t stop = number_end(text, p, end);
    if (stop == p) {
      ++p;
      continue;
    }
    if (cut < stop) return p;
    p = stop;
  }
  return cut;
}

// The innermost bracket groups of the bytes [begin, end) that fit on a line
// (`limit` font units): each "[" with its "]" and no bracket between them,
// such as a pair of a list of points. A blank inside one is no break, so
// that a list of pairs wraps between its pairs.
std::vector<std::pair<std::size_t, std::size_t>> unbroken_groups(const ImFont& font, std::string_view text,
                                                                 std::size_t begin, std::size_t end, float limit) {
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  std::size_t open = end;  // the last "[" with no bracket after it yet
  float width = 0.0f;
  for (std::size_t pos = begin; pos < end;) {
    const Glyph g = decode(text, pos);
    if (g.c == '[') {
      open = pos;
      width = 0.0f;
    } else if (g.c == ']' && open != end) {
      if (width + advance(font, g.c) <= limit) groups.emplace_back(open, g.next);
      open = end;
    }
    if (open != end) width += advance(font, g.c);
    pos = g.next;
  }
  return groups;
}

// The lines of the bytes [begin, end), which hold no line break, at most
// `limit` font units wide (no limit when `wrap` is false).
void wrap_paragraph(const ImFont& font, std::string_view text, std::size_t begin, std::size_t end, float limit,
                    bool wrap, std::vector<WrappedLine>& out) {
  std::size_t line_begin = begin, line_end = begin;
  float line_width = 0.0f;
  bool holds_piece = false;
  std::size_t pos = begin;
  const std::vector<std::pair<std::size_t, std::size_t>> groups =
      wrap ? unbroken_groups(font, text, begin, end, limit) : std::vector<std::pair<std::size_t, std::size_t>>{};
  std::size_t group = 0;  // the first group that does not end before `pos`
  const auto inside_group = [&groups, &group](std::size_t at) {
    while (group < groups.size() && groups[group].second <= at) ++group;
    return group < groups.size() && groups[group].first < at;
  };
  while (pos < end) {
    // The blanks before the next piece count only when a piece follows them
    // on the same line.
    float blanks = 0.0f;
    while (pos < end) {
      const Glyph g = decode(text, pos);
      if (!is_blank(g.c)) break;
      blanks += advance(font, g.c);
      pos = g.next;
    }
    if (pos >= end) {
      line_end = end;  // blanks that end the text stay with its last line
      break;
    }
    // A piece: up to the next blank, or just after the punctuation that
    // ends a word, when no digit follows it (a decimal point or digit group
    // stays inside its number) and no more punctuation does ('."' stays
    // whole, as does an opening quote with its word).
    const std::size_t piece_begin = pos;
    float piece = 0.0f;
    bool word = false;
    while (pos < end) {
      const Glyph g = decode(text, pos);
      if (is_blank(g.c) && !inside_group(pos)) break;
      piece += advance(font, g.c);
      pos = g.next;
      if (!breaks_after(g.c)) {
        word = true;
      } else if (word && pos < end && !is_ascii_digit(text[pos]) && !breaks_after(decode(text, pos).c) &&
                 !inside_group(pos)) {
        break;
      }
    }
    const std::size_t piece_end = pos;
    if (!wrap || line_width + blanks + piece <= limit) {
      line_width += blanks + piece;
      line_end = piece_end;
      holds_piece = true;
      continue;
    }
    if (holds_piece) {
      // The piece opens the next line; the blanks before it belong to none.
      out.push_back({line_begin, line_end});
      line_begin = piece_begin;
      line_width = 0.0f;
      blanks = 0.0f;
      if (piece <= limit) {
        line_width = piece;
        line_end = piece_end;
        continue;
      }
    }
    // Wider than a whole line: cut where it overflows, or before the number
    // that the cut would split when that leaves the line something; at least
    // one character a line.
    float width = line_width + blanks;
    for (std::size_t p = piece_begin; p < piece_end;) {
      const Glyph g = decode(text, p);
      const float a = advance(font, g.c);
      if (p > line_begin && width + a > limit) {
        std::size_t cut = p;
        const std::size_t number = number_around(text, std::max(line_begin, piece_begin), piece_end, p);
        if (number > line_begin) cut = number;
        out.push_back({line_begin, cut});
        line_begin = cut;
        width = 0.0f;
        for (std::size_t q = cut; q < p;) {
          const Glyph h = decode(text, q);
          width += advance(font, h.c);
          q = h.next;
        }
      }
      width += a;
      p = g.next;
    }
    line_width = width;
    line_end = piece_end;
    holds_piece = true;
  }
  out.push_back({line_begin, line_end});
}

}  // namespace

std::vector<WrappedLine> wrap_lines(const ImFont& font, float size, std::string_view text, float width) {
  std::vector<WrappedLine> lines;
  const float scale = font.FontSize > 0.0f ? size / font.FontSize : 1.0f;
  const bool wrap = width > 0.0f && scale > 0.0f;
  const float limit = wrap ? width / scale : 0.0f;
  std::size_t begin = 0;
  while (true) {
    const std::size_t newline = text.find('\n', begin);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    wrap_paragraph(font, text, begin, end, limit, wrap, lines);
    if (newline == std::string_view::npos) break;
    begin = newline + 1;
  }
  return lines;
}

std::vector<std::string> line_texts(std::string_view text, std::span<const WrappedLine> lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const WrappedLine& line : lines) out.emplace_back(text.substr(line.begin, line.end - line.begin));
  return out;
}

std::vector<WrappedLine> wrapped_text_item(std::string_view text, float wrap_pos_x) {
  const float width =
      wrap_pos_x >= 0.0f ? ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(), wrap_pos_x) : 0.0f;
  std::vector<WrappedLine> lines = wrap_lines(*ImGui::GetFont(), ImGui::GetFontSize(), text, width);
  // The text as it stands when only its own line breaks end lines.
  bool as_written = true;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].end >= text.size() || text[lines[i].end] != '\n' || lines[i + 1].begin != lines[i].end + 1) {
      as_written = false;
      break;
    }
  }
  std::string broken;
  if (!as_written) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) broken += '\n';
      broken.append(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    }
  }
  const std::string_view shown = as_written ? text : std::string_view(broken);
  // The breaks are made: ImGui draws the lines as they are.
  ImGui::PushTextWrapPos(-1.0f);
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  ImGui::PopTextWrapPos();
  return lines;
}

}  // namespace merido
