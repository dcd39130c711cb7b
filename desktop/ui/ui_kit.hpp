// The widgets that the bars and pages are made of, on top of Dear ImGui:
// labels in a text style and colour, links, buttons with a fill and a minimum
// size, a spinner, one-line text boxes bound to std::string, cards, wrapping
// rows, rows of equal columns and textures owned by the page that shows them.
//
// ImGui has no families or sizes per label: each text style is one baked font,
// chosen from the families installed by `set_kit_fonts` (without them, the
// current font draws). Labels, links and tooltips wrap by `wrap_lines`
// (desktop/math/text_wrap.hpp), never inside a number. Text boxes hold one
// line, and Tab and Shift+Tab move the keyboard focus through them, the
// buttons, the links, the selectable lines and the collapsible headers in the
// order they are drawn, across the window's panels (ImGui's own Tab stays
// inside one window). Every text the kit draws also goes to the installed
// recorder, if any, so that a test frame can read what a page says; the
// recorder sees each text once per frame, whether it is visible or not.
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "desktop/compute/figure_raster.hpp"
#include "desktop/math/formula_fonts.hpp"
#include "desktop/math/text_wrap.hpp"
#include "desktop/ui/frame_keys.hpp"
#include "desktop/ui/theme.hpp"

namespace merido {

// The fonts the kit draws with; null draws everything in the current font.
void set_kit_fonts(const FontFamilies* fonts);
const FontFamilies* kit_fonts();
// The baked font of a text style (the current font without kit fonts).
ImFont* style_font(TextSize style);

// ---------------------------------------------------------------------------
// The recorder of tests.

enum class KitTextKind : std::uint8_t { Label, Link, Button, Tooltip, Hint, Card, Selectable, TextBox, Header };

struct KitText {
  KitTextKind kind;
  std::string text;
  TextSize style;
  ImU32 colour;
  bool enabled = true;  // for buttons
  bool italic = false;
  ImU32 fill = 0;  // a button's own fill, 0 for the theme's
  ImVec2 min{0, 0}, max{0, 0};  // where it was drawn; a card's own rectangle
  ImVec2 ink_min{0, 0}, ink_max{0, 0};  // a label's glyphs as drawn (slanted ones too), a text box's frame and text
  std::vector<std::string> lines;  // a label's or link's lines as drawn
  ImU32 stroke = 0;  // a card's stroke (its fill is `colour`)
  ImGuiID id = 0;  // the ImGui id of a text box (its text is the box's text), button, link, line or header
  bool active = false;  // a text box, button, link, line or header that holds the keyboard focus
  ImVec2 ring_min{0, 0}, ring_max{0, 0};  // the focus ring's outer edge as drawn, when `active`
  ImVec2 text_min{0, 0};  // where the label of a button, link, line or header starts
  ImVec2 clip_min{0, 0}, clip_max{0, 0};  // the clip rectangle a button, link, line or header was drawn in
};

class TextRecorder {
 public:
  std::vector<KitText> texts;
  // The recorded texts of one kind, in drawing order.
  std::vector<std::string> of(KitTextKind kind) const;
  // The first text equal to `text`, or null.
  const KitText* find(std::string_view text) const;
  // The first text that starts with `prefix`, or null.
  const KitText* find_prefix(std::string_view prefix) const;
  // The first text of a kind equal to `text`, or null.
  const KitText* find(std::string_view text, KitTextKind kind) const;
};

// Installs `recorder` (null removes it).
void set_text_recorder(TextRecorder* recorder);

// ---------------------------------------------------------------------------
// Texts.

struct LabelOptions {
  bool wrap = true;     // wrap at the right edge of the available width
  bool italic = false;  // a synthetic oblique: the glyphs sheared in place
};

// One label; returns whether it was clicked.
bool label(std::string_view text, TextSize style, ImU32 colour, LabelOptions options = {});
// A label in the body style and the current text colour.
bool label(std::string_view text);
// A label in the caption style: upper-cased, bold 11.5.
void caption_label(std::string_view text, ImU32 colour);
// The text's width in a style, on one line.
float text_width(std::string_view text, TextSize style);
// The full Unicode upper-casing of `text` ("ß" gives "SS").
std::string upper_case(std::string_view text);

// `text` as it fits `width` on one line in `style`: whole when it fits, else
// cut after its last word that leaves room for "…" (with the blanks and the
// , ; : before the cut dropped); only a first word too long for the width
// is cut inside, after its last character that fits.
struct FittedText {
  std::string text;
  bool cut = false;
};
FittedText fit_at_word(std::string_view text, TextSize style, float width);

// A link in the theme's link colour that wraps at the right edge of the
// available width, each line underlined while hovered, with the pointing
// hand; returns whether it was clicked.
bool link(std::string_view text, ImU32 colour, TextSize style = kBodyStyle);

// Shows `text` as the tooltip of the last item while it is hovered: beside
// the pointer and inside the window on every side, wrapped at 40 font sizes
// or the window's width, whichever is narrower; a text taller than the window
// ends with "…" on its last line that fits.
void tooltip(std::string_view text);

// A line of `text` that can be selected (ImGui's selectable, as wide as the
// available width), identified by `id`; returns whether it was clicked.
bool selectable(std::string_view text, std::string_view id, bool selected, TextSize style);

// A collapsible header of `text` (ImGui's, identified by `id`) in `style`;
// Enter or Space opens or closes it while it holds the keyboard focus, as a
// click does. Returns whether it is open, after this frame's click or key.
bool collapsing_header(std::string_view text, std::string_view id, TextSize style);

// A row of items placed left to right that wraps onto a new line when the
// next item does not fit.
class WrapRow {
 public:
  WrapRow();
  // Places the cursor for an item `width` wide: beside the last one when it
  // fits, else on a new line.
  void next(float width);
  bool label(std::string_view text, TextSize style, ImU32 colour, bool italic = false);
  bool link(std::string_view text, ImU32 colour, TextSize style = kBodyStyle);
  // A short label that stays on the line of the last item (a separator
  // never starts a line).
  void trailing(std::string_view text, TextSize style, ImU32 colour);

 private:
  float right_;
  bool first_ = true;
};

// ---------------------------------------------------------------------------
// Widgets.

struct ButtonOptions {
  ImVec2 min_size{0.0f, 0.0f};
  bool enabled = true;
  bool frameless = false;
  std::optional<Rgba> fill;
  std::optional<ImU32> text_colour;
  TextSize style = kButtonStyle;
  // The id, when the text changes with the state the button shows (the
  // theme's); empty: the text is the id.
  std::string_view id;
};
// A disabled button is no Tab stop; one that holds the keyboard focus when it
// is disabled keeps it, and Enter and Space press nothing.
bool button(std::string_view text, const ButtonOptions& options = {});

// ImGui's busy indicator: a turning arc `size` high.
void spinner(float size, ImU32 colour);

struct TextBoxResult {
  bool changed = false;
  bool active = false;       // holds the keyboard focus after this frame
  bool deactivated = false;  // lost the keyboard focus in this frame
};
struct TextBoxOptions {
  std::string_view hint;
  float width = -1.0f;  // < 0: the available width
  ImVec2 padding{8.0f, 5.0f};
  TextSize style = kBodyStyle;
  bool focus = false;  // ask for the keyboard focus
};
// A one-line text box bound to `text`; a line break in `text` (a question
// given on the command line may hold several) becomes a space first, so the
// box shows everything on its one line. The box that holds the focus stays
// in view when its window changes size. Enter and Escape end the editing but
// not the focus, unless something else asks for the focus in that frame.
TextBoxResult text_box(const char* id, std::string& text, const TextBoxOptions& options);

// `text` with every line break (CR LF, LF, CR, VT, FF, NEL, LS, PS) a space.
std::string one_line(std::string_view text);

// Makes the clipboard that `io` reads for a paste hand over its text with
// every line break a space (`one_line`). ImGui drops the control characters
// of a text pasted into a one-line box, which runs the pasted lines' words
// together; a space keeps them apart, as the box keeps a text set from
// outside. Installing it twice wraps the clipboard once.
void paste_on_one_line(ImGuiIO& io);

// The keys of this frame, taken before anything is drawn. Tab (Shift+Tab)
// moves the keyboard focus to the stop after (before) the one that holds it,
// in the order the stops were drawn in the last frame, round from the last to
// the first; with none focused, to the first (the last). The stops are the
// text boxes, the buttons, the links, the selectable lines and the headers
// that are enabled. A box asks for the focus when it is drawn, so it holds it
// from the next frame on; a button, link, line or header holds it at once,
// with a ring around it drawn inside the clip rectangle of its list or panel,
// and Enter or Space presses it as a click would. A click of the mouse takes
// the focus from a button, link, line or header. A stop that holds the focus
// and is no longer drawn hands it to the stop drawn in its place.
//
// While a window keeps the focus (`keep_focus_here`), Tab and Shift+Tab go
// round its stops only, the focus moves into it from behind, and when it is
// no longer drawn the focus goes back to the stop that held it before.
void focus_keys(const FrameKeys& keys);

// Whether a button, link, selectable line or header holds the keyboard focus
// (the keys of this frame taken): Enter is its then, not the page's.
bool focus_on_stop();

// The window being drawn keeps the keyboard focus from the next frame on, as
// long as it calls this in every frame.
void keep_focus_here();
// Whether a window keeps the keyboard focus in this frame.
bool focus_kept();

// The next stop drawn in this frame takes the keyboard focus (the top of a
// page that a key opened).
void focus_next_stop();

// The close button of the current window's title bar as a stop, by the id and
// place ImGui gives it; returns whether Enter or Space pressed it.
bool close_button_stop();

// ---------------------------------------------------------------------------
// Cards and columns.

// A card: fill, 1-point stroke, inner margin 16, corners 10, as wide as the
// available width. Content goes between the constructor and the destructor,
// which writes the card's rectangle into `rect` when given.
class Card {
 public:
  Card(const char* id, const Palette& palette, ImVec2 margin = {16.0f, 16.0f}, float rounding = 10.0f,
       std::optional<Rgba> fill = std::nullopt, std::optional<Rgba> stroke = std::nullopt, ImRect* rect = nullptr);
  ~Card();
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;
  bool open() const { return open_; }

 private:
  ImRect* rect_;
  ImDrawListSplitter splitter_;
  ImDrawList* list_;
  ImVec2 start_;
  float width_;
  float rounding_;
  ImU32 fill_, stroke_;
  bool open_;
  std::size_t recorded_ = static_cast<std::size_t>(-1);  // its entry in the recorder
};

// A row of `count` equal columns across the available width, gap 8.
class Columns {
 public:
  Columns(const char* id, int count);
  ~Columns();
  Columns(const Columns&) = delete;
  Columns& operator=(const Columns&) = delete;
  void next();
  bool open() const { return open_; }

 private:
  bool open_;
};

// A top-down area `width` wide after a left gap of `left`.
class Area {
 public:
  Area(const char* id, float left, float width);
  ~Area();
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

 private:
  bool open_;
};

void vgap(float height);

// ---------------------------------------------------------------------------
// Textures.

// What makes and frees textures: OpenGL in the window, a fake in tests.
class TextureStore : public TextureMaker {
 public:
  virtual void release(TextureHandle handle) = 0;
};

// A texture that the page owns: freed when it is dropped.
class OwnedTexture {
 public:
  OwnedTexture() = default;
  OwnedTexture(TextureStore* store, TextureHandle handle, std::uint32_t width, std::uint32_t height)
      : store_(store), handle_(handle), width_(width), height_(height) {}
  OwnedTexture(OwnedTexture&& other) noexcept { *this = std::move(other); }
  OwnedTexture& operator=(OwnedTexture&& other) noexcept;
  OwnedTexture(const OwnedTexture&) = delete;
  OwnedTexture& operator=(const OwnedTexture&) = delete;
  ~OwnedTexture() { reset(); }

  explicit operator bool() const { return store_ != nullptr; }
  TextureHandle handle() const { return handle_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  void reset();

 private:
  TextureStore* store_ = nullptr;
  TextureHandle handle_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
};

}  // namespace merido
