// Formulas on screen: painting a laid-out box, the capability page's main
// formula and condition lines, and the self-test's typeset check.
//
// Everything here runs on the thread that owns the ImGui context, inside a
// frame (the widgets allocate with Dummy and read the current window's
// available width and clip rectangle); nothing is cached between frames.
// `typeset_check` needs no frame, only built fonts. Text is drawn where ImGui
// puts it: it snaps glyph positions to whole pixels, so text and strokes may
// differ by up to one pixel. ImGui has no column minimum width, so the widget
// does not set one; the widget never fails.
#pragma once

#include <span>
#include <vector>

#include <imgui.h>

#include "desktop/data/catalogue.hpp"
#include "desktop/math/formula_box.hpp"
#include "engine/base/json.hpp"
#include "engine/base/result.hpp"

namespace merido {

// Where painting goes: an ImGui draw list in the application, a recorder in
// tests. Coordinates are absolute (the origin already added).
class FormulaPainter {
 public:
  virtual ~FormulaPainter() = default;
  virtual void text(const LaidOutText& run, Vec2 top_left) = 0;
  virtual void filled_rect(Vec2 min, Vec2 max, ImU32 colour) = 0;
  virtual void polyline(std::span<const Vec2> points, float width, ImU32 colour) = 0;
  virtual void dot(Vec2 centre, float radius, ImU32 colour) = 0;
  virtual void ring(Vec2 centre, float radius, float width, ImU32 colour) = 0;
  // Clips what follows to the rectangle (already intersected with the
  // current clip) until the matching pop.
  virtual void push_clip(Vec2 min, Vec2 max) = 0;
  virtual void pop_clip() = 0;
};

class DrawListPainter final : public FormulaPainter {
 public:
  explicit DrawListPainter(ImDrawList& list) : list_(list) {}
  void text(const LaidOutText& run, Vec2 top_left) override;
  void filled_rect(Vec2 min, Vec2 max, ImU32 colour) override;
  void polyline(std::span<const Vec2> points, float width, ImU32 colour) override;
  void dot(Vec2 centre, float radius, ImU32 colour) override;
  void ring(Vec2 centre, float radius, float width, ImU32 colour) override;
  void push_clip(Vec2 min, Vec2 max) override;
  void pop_clip() override;

 private:
  ImDrawList& list_;
};

// Draws the items of a box whose baseline-left point is at `origin`: text in
// its own colour, everything else in `colour`; an empty run and a stroke of
// width 0 or less draw nothing.
void paint_formula(FormulaPainter& painter, std::span<const FormulaItem> items, ImU32 colour, Vec2 origin);

// The page's main formula at 21 in display style, broken into lines at its
// wide spaces and shrunk (to no less than 0.7) to fit the available width
// (at least 80); a line still wider scrolls sideways in a strip of that width.
// Its `eq` runs as wrapped text when `math` is missing or fails the check.
// Paints on the current window's draw list, or `painter`.
void formula_widget(const TextMeasurer& fonts, const CapData& page, ImU32 colour);
void formula_widget(const TextMeasurer& fonts, const CapData& page, ImU32 colour, FormulaPainter& painter);

// One condition line: a bullet, then `tree` (already passed by check_formula)
// at 15.5, shrunk to no less than 11.625 to fit and scrolling sideways when it
// is still wider (callers showing several push an id per line); without a tree the
// condition's text (a JSON string as it is, any other value as compact JSON).
// The bullet and the formula stand on one row.
void formula_frame(const TextMeasurer& fonts, ImU32 formula_colour, ImU32 bullet_colour, const JsonValue* tree,
                   const JsonValue& condition);
void formula_frame(const TextMeasurer& fonts, ImU32 formula_colour, ImU32 bullet_colour, const JsonValue* tree,
                   const JsonValue& condition, FormulaPainter& painter);

struct TypesetSize {
  float width = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
};

// Checks `tree` and lays it out at `size` in display style. Fails with the
// check's message, or with "empty or not finite: {} x {}+{}" (width, ascent,
// descent as the shortest text of each 32-bit value) when an extent is not
// finite or the width is not above 0.
Result<TypesetSize, ErrorText> typeset_check(const TextMeasurer& fonts, const JsonValue& tree, float size);

}  // namespace merido
