#include "desktop/math/formula_view.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "desktop/math/formula_layout.hpp"
#include "desktop/math/formula_scripts.hpp"
#include "desktop/math/formula_tags.hpp"
#include "desktop/math/formula_tree.hpp"
#include "desktop/math/text_wrap.hpp"
#include "engine/base/text.hpp"

namespace merido {
namespace {

constexpr float kFormulaSize = 21.0f;
constexpr float kConditionSize = 15.5f;
constexpr float kMinRoom = 80.0f;

ImVec2 im(Vec2 p) { return {p.x, p.y}; }
Vec2 moved(Vec2 p, Vec2 by) { return {p.x + by.x, p.y + by.y}; }

// The current window's clip rectangle intersected with `rect` grown by 2 on
// every side, so that strokes at the edge of an allocation still show.
void push_grown_clip(FormulaPainter& painter, ImVec2 min, ImVec2 max) {
  const ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 ui_min = list->GetClipRectMin(), ui_max = list->GetClipRectMax();
  painter.push_clip({std::fmax(ui_min.x, min.x - 2.0f), std::fmax(ui_min.y, min.y - 2.0f)},
                    {std::fmin(ui_max.x, max.x + 2.0f), std::fmin(ui_max.y, max.y + 2.0f)});
}

// Allocates exactly `width` by `height` (no interaction) and paints `box` in
// it, clipped, with its baseline `baseline` below the top, when it is visible.
void allocate_and_paint(FormulaPainter& painter, const FormulaBox& box, ImU32 colour, float width, float height,
                        float baseline) {
  ImGui::Dummy(ImVec2(std::fmax(width, 0.0f), std::fmax(height, 0.0f)));
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  if (!ImGui::IsRectVisible(min, max)) return;
  push_grown_clip(painter, min, max);
  paint_formula(painter, box.items, colour, {min.x, min.y + baseline});
  painter.pop_clip();
}

// Allocates `box` on its own when it fits `room`. A box still wider than the
// room after its shrink stands in a strip `room` wide that scrolls sideways
// (a child window without background, its scroll bar under the formula), so
// that the reader can reach every part of it rather than lose its end.
void place_box(FormulaPainter& painter, const FormulaBox& box, ImU32 colour, float room, float height, float baseline,
               const char* id) {
  if (!(box.width > room)) {
    allocate_and_paint(painter, box, colour, box.width, height, baseline);
    return;
  }
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::BeginChild(id, ImVec2(room, height + ImGui::GetStyle().ScrollbarSize), false, flags)) {
    allocate_and_paint(painter, box, colour, box.width, height, baseline);
  }
  ImGui::EndChild();
}

bool is_line_break(const JsonValue& node) {
  if (formula_tag(node) != FormulaTag::Space) return false;
  const JsonValue* em = formula_arg(node, 1);
  const std::optional<double> v = em != nullptr ? em->number_as_f64() : std::nullopt;
  return v && static_cast<float>(*v) >= 0.99f;
}

JsonValue space_node() {
  return JsonValue::array({JsonValue::string(std::string(formula_tag_text(FormulaTag::Space))), *JsonValue::number_from_text("1.0")});
}

// The lines of a formula wider than `room`: its top-level group cut at the wide
// spaces, the pieces filled greedily with a 1 em space between them, each line
// shrunk when it is still too wide.
std::vector<FormulaBox> break_into_lines(const LayoutContext& context, const JsonValue& math,
                                         const LayoutStyle& style, float room) {
  // Segments.
  std::vector<JsonValue> segments;
  const JsonValue* list = formula_arg(math, 1);
  if (formula_tag(math) == FormulaTag::Group && list != nullptr && list->is_array()) {
    std::vector<JsonValue> current;
    for (const JsonValue& node : list->as_array()) {
      if (is_line_break(node) && !current.empty()) {
        segments.push_back(group_node(current));
        current.clear();
        continue;
      }
      current.push_back(node);  // a wide space at the start of a segment stays in it
    }
    if (!current.empty()) segments.push_back(group_node(current));
  } else {
    segments.push_back(math);
  }

  // Greedy filling.
  std::vector<std::vector<JsonValue>> lines;
  std::vector<JsonValue> line;
  float lw = 0.0f;
  for (JsonValue& segment : segments) {
    const float w = layout_formula(context, segment, style).width;
    if (!line.empty() && kFormulaSize + lw + w > room) {
      lines.push_back(std::move(line));
      line.clear();
      lw = 0.0f;
    }
    if (!line.empty()) {
      line.push_back(space_node());
      lw += kFormulaSize;
    }
    line.push_back(std::move(segment));
    lw += w;
  }
  if (!line.empty()) lines.push_back(std::move(line));

  // Each line laid out; a line still too wide shrinks to fit, to 0.7 of the
  // size at the least.
  std::vector<FormulaBox> boxes;
  for (std::vector<JsonValue>& nodes : lines) {
    const JsonValue group = group_node(nodes);
    FormulaBox box = layout_formula(context, group, style);
    if (box.width > room) {
      const float size = kFormulaSize * std::fmax(room / box.width, 0.7f);
      box = layout_formula(context, group, {size, size, true});
    }
    boxes.push_back(std::move(box));
  }
  return boxes;
}

// The `eq` runs as one wrapped label: style 0 at 20 centred on its line,
// style 1 at 13.2 at the line's top, style 2 at 13.2 at its bottom. Runs break
// after their blanks.
void eq_label(const TextMeasurer& fonts, std::span<const EqRun> runs, ImU32 colour, float wrap,
              FormulaPainter& painter) {
  struct Piece {
    TextRunHandle run;
    std::uint8_t style;
    float x;
  };
  struct Line {
    std::vector<Piece> pieces;
    float width = 0.0f;
    float height = 0.0f;
  };
  std::vector<Line> lines(1);
  for (const EqRun& r : runs) {
    const float size = r.style == 1 || r.style == 2 ? 13.2f : 20.0f;
    const std::string_view text = r.text;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find(' ', start);
      end = end == std::string_view::npos ? text.size() : text.find_first_not_of(' ', end);
      if (end == std::string_view::npos) end = text.size();
      TextRunHandle run = fonts.lay_out(text.substr(start, end - start), FontFamily::Proportional, size, colour);
      start = end;
      if (!lines.back().pieces.empty() && lines.back().width + run->width > wrap) lines.emplace_back();
      Line& line = lines.back();
      line.height = std::fmax(line.height, run->height);
      const float w = run->width;
      line.pieces.push_back({std::move(run), r.style, line.width});
      line.width += w;
    }
  }
  float width = 0.0f, height = 0.0f;
  for (const Line& line : lines) {
    width = std::fmax(width, line.width);
    height += line.height;
  }
  ImGui::Dummy(ImVec2(width, height));
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  if (!ImGui::IsRectVisible(min, max)) return;
  float top = min.y;
  for (const Line& line : lines) {
    for (const Piece& piece : line.pieces) {
      const float slack = line.height - piece.run->height;
      const float dy = piece.style == 1 ? 0.0f : piece.style == 2 ? slack : slack / 2.0f;
      if (!piece.run->text.empty()) painter.text(*piece.run, {min.x + piece.x, top + dy});
    }
    top += line.height;
  }
}

std::string shortest(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

}  // namespace

void DrawListPainter::text(const LaidOutText& run, Vec2 top_left) {
  const char* begin = run.text.data();
  list_.AddText(run.font, run.font_size, im(top_left), run.colour, begin, begin + run.text.size());
}

void DrawListPainter::filled_rect(Vec2 min, Vec2 max, ImU32 colour) {
  list_.AddRectFilled(im(min), im(max), colour, 0.0f);
}

void DrawListPainter::polyline(std::span<const Vec2> points, float width, ImU32 colour) {
  std::vector<ImVec2> path;
  path.reserve(points.size());
  for (Vec2 p : points) path.push_back(im(p));
  list_.AddPolyline(path.data(), static_cast<int>(path.size()), colour, ImDrawFlags_None, width);
}

void DrawListPainter::dot(Vec2 centre, float radius, ImU32 colour) { list_.AddCircleFilled(im(centre), radius, colour); }

void DrawListPainter::ring(Vec2 centre, float radius, float width, ImU32 colour) {
  list_.AddCircle(im(centre), radius, colour, 0, width);
}

void DrawListPainter::push_clip(Vec2 min, Vec2 max) { list_.PushClipRect(im(min), im(max), true); }

void DrawListPainter::pop_clip() { list_.PopClipRect(); }

void paint_formula(FormulaPainter& painter, std::span<const FormulaItem> items, ImU32 colour, Vec2 origin) {
  for (const FormulaItem& item : items) {
    if (const auto* run = std::get_if<TextRun>(&item)) {
      if (run->run != nullptr && !run->run->text.empty()) painter.text(*run->run, moved(run->pos, origin));
    } else if (const auto* rect = std::get_if<FilledRect>(&item)) {
      painter.filled_rect(moved(rect->min_corner, origin), moved(rect->max_corner, origin), colour);
    } else if (const auto* line = std::get_if<Polyline>(&item)) {
      if (!(line->width > 0.0f)) continue;
      std::vector<Vec2> points;
      points.reserve(line->points.size());
      for (Vec2 p : line->points) points.push_back(moved(p, origin));
      painter.polyline(points, line->width, colour);
    } else if (const auto* dot = std::get_if<Dot>(&item)) {
      painter.dot(moved(dot->centre, origin), dot->radius, colour);
    } else if (const auto* ring = std::get_if<Ring>(&item)) {
      painter.ring(moved(ring->centre, origin), ring->radius, ring->width, colour);
    }
  }
}

void formula_widget(const TextMeasurer& fonts, const CapData& page, ImU32 colour) {
  DrawListPainter painter(*ImGui::GetWindowDrawList());
  formula_widget(fonts, page, colour, painter);
}

void formula_widget(const TextMeasurer& fonts, const CapData& page, ImU32 colour, FormulaPainter& painter) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // A formula tree that is missing or malformed falls back to the equation's
  // text.
  if (!page.math || check_formula(*page.math).is_error()) {
    eq_label(fonts, page.eq, colour, avail, painter);
    return;
  }
  // The formula on one line at the display size.
  const float room = std::fmax(avail, kMinRoom);
  const LayoutStyle style{kFormulaSize, kFormulaSize, true};
  const LayoutContext context{fonts, colour, colour};
  FormulaBox m = layout_formula(context, *page.math, style);
  // Too wide for the column: broken into lines.
  std::vector<FormulaBox> lines;
  if (m.width <= room) {
    lines.push_back(std::move(m));
  } else {
    lines = break_into_lines(context, *page.math, style, room);
  }
  // The lines touch: no item spacing between them, the usual after the last.
  const float spacing_x = ImGui::GetStyle().ItemSpacing.x;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const FormulaBox& line = lines[i];
    const bool last = i + 1 == lines.size();
    if (!last) ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing_x, 0.0f));
    ImGui::PushID(static_cast<int>(i));
    place_box(painter, line, colour, room, line.ascent + line.descent + 4.0f, 2.0f + line.ascent, "formula_line");
    ImGui::PopID();
    if (!last) ImGui::PopStyleVar();
  }
}

void formula_frame(const TextMeasurer& fonts, ImU32 formula_colour, ImU32 bullet_colour, const JsonValue* tree,
                   const JsonValue& condition) {
  DrawListPainter painter(*ImGui::GetWindowDrawList());
  formula_frame(fonts, formula_colour, bullet_colour, tree, condition, painter);
}

void formula_frame(const TextMeasurer& fonts, ImU32 formula_colour, ImU32 bullet_colour, const JsonValue* tree,
                   const JsonValue& condition, FormulaPainter& painter) {
  // The bullet.
  ImGui::PushStyleColor(ImGuiCol_Text, bullet_colour);
  ImGui::TextUnformatted("•");
  ImGui::PopStyleColor();
  ImGui::SameLine();
  // A long condition wraps at the column's edge.
  if (tree == nullptr) {
    const std::string text = condition.is_string() ? condition.as_string() : json_write(condition);
    wrapped_text_item(text, 0.0f);
    return;
  }
  // The condition's tree, shrunk to fit the column, down to 11.625 at the
  // least.
  const float room = std::fmax(ImGui::GetContentRegionAvail().x, kMinRoom);
  const LayoutContext context{fonts, formula_colour, formula_colour};
  FormulaBox c = layout_formula(context, *tree, {kConditionSize, kConditionSize, false});
  if (c.width > room) {
    const float size = std::fmax(room * kConditionSize / c.width, 11.625f);
    c = layout_formula(context, *tree, {size, size, false});
  }
  // Painted at its laid-out width; wider than the column, it scrolls sideways.
  place_box(painter, c, formula_colour, room, c.ascent + c.descent + 2.0f, 1.0f + c.ascent, "condition_line");
}

Result<TypesetSize, ErrorText> typeset_check(const TextMeasurer& fonts, const JsonValue& tree, float size) {
  TRY(check_formula(tree));
  const ImU32 white = IM_COL32_WHITE;
  const FormulaBox box = layout_formula({fonts, white, white}, tree, {size, size, true});
  if (!std::isfinite(box.width) || !std::isfinite(box.ascent) || !std::isfinite(box.descent) || box.width <= 0.0f) {
    return ErrorText{fill_format("empty or not finite: {} x {}+{}",
                                 {shortest(box.width), shortest(box.ascent), shortest(box.descent)})};
  }
  return TypesetSize{box.width, box.ascent, box.descent};
}

}  // namespace merido
