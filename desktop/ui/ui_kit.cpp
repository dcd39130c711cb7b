#include "desktop/ui/ui_kit.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "engine/base/utf8.hpp"

namespace merido {

namespace {

bool focus_stop(ImGuiID id, bool enabled = true);
bool focus_stop_at(ImGuiID id, const ImRect& rect, bool enabled);
// Marks the text just recorded as holding the focus when its stop does, with
// where its label starts and the clip rectangle it was drawn in.
void record_held(ImGuiID id, ImVec2 text_min);
void show_tooltip(std::string_view text);

const FontFamilies* g_fonts = nullptr;
TextRecorder* g_recorder = nullptr;

// Records the item just drawn (its rectangle is ImGui's last item).
void record(KitTextKind kind, std::string_view text, TextSize style, ImU32 colour, bool enabled = true,
            bool italic = false, ImU32 fill = 0) {
  if (g_recorder == nullptr) return;
  KitText recorded;
  recorded.kind = kind;
  recorded.text = std::string(text);
  recorded.style = style;
  recorded.colour = colour;
  recorded.enabled = enabled;
  recorded.italic = italic;
  recorded.fill = fill;
  recorded.min = ImGui::GetItemRectMin();
  recorded.max = ImGui::GetItemRectMax();
  g_recorder->texts.push_back(std::move(recorded));
}

class FontScope {
 public:
  explicit FontScope(TextSize style) : font_(g_fonts != nullptr ? g_fonts->font(style.family, style.size) : nullptr) {
    if (font_ != nullptr) ImGui::PushFont(font_);
  }
  ~FontScope() {
    if (font_ != nullptr) ImGui::PopFont();
  }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  ImFont* font_;
};

// Shears the glyphs added since `first` by a fifth of their height above the
// baseline of their own line: the oblique of a face that has no italic. The
// text was drawn from `top`, one line every `line_height`; each glyph is one
// quad of four vertices, and the line of a quad is that of its middle, so a
// descender that reaches the next line's top stays with its own line.
void shear_since(ImDrawList* list, int first, float top, float line_height, float ascent) {
  if (!(line_height > 0.0f)) return;
  for (int i = first; i + 3 < list->VtxBuffer.Size; i += 4) {
    ImDrawVert* quad = &list->VtxBuffer[i];
    float low = quad[0].pos.y, high = quad[0].pos.y;
    for (int k = 1; k < 4; ++k) {
      low = std::min(low, quad[k].pos.y);
      high = std::max(high, quad[k].pos.y);
    }
    const float line = std::floor(((low + high) * 0.5f - top) / line_height);
    const float baseline = top + line * line_height + ascent;
    for (int k = 0; k < 4; ++k) quad[k].pos.x += (baseline - quad[k].pos.y) * 0.2f;
  }
}

// The screen x at which a label wraps: the right edge of the available width,
// or the wrap position of an enclosing block when that comes first (a value
// row keeps the room of its button that way).
float wrap_right() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  float right = pos.x + ImGui::GetContentRegionAvail().x;
  if (window->DC.TextWrapPos > 0.0f) right = std::min(right, pos.x + ImGui::CalcWrapWidthForPos(pos, window->DC.TextWrapPos));
  return right;
}

// The bounds of the vertices added since `first`: where a text's ink is.
std::pair<ImVec2, ImVec2> ink_since(const ImDrawList* list, int first) {
  if (first >= list->VtxBuffer.Size) return {ImGui::GetItemRectMin(), ImGui::GetItemRectMin()};
  ImVec2 lo = list->VtxBuffer[first].pos, hi = lo;
  for (int i = first + 1; i < list->VtxBuffer.Size; ++i) {
    const ImVec2 p = list->VtxBuffer[i].pos;
    lo = ImVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
    hi = ImVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
  }
  return {lo, hi};
}

}  // namespace

void set_kit_fonts(const FontFamilies* fonts) { g_fonts = fonts; }
const FontFamilies* kit_fonts() { return g_fonts; }

ImFont* style_font(TextSize style) {
  ImFont* font = g_fonts != nullptr ? g_fonts->font(style.family, style.size) : nullptr;
  return font != nullptr ? font : ImGui::GetFont();
}

std::vector<std::string> TextRecorder::of(KitTextKind kind) const {
  std::vector<std::string> out;
  for (const KitText& t : texts) {
    if (t.kind == kind) out.push_back(t.text);
  }
  return out;
}

const KitText* TextRecorder::find(std::string_view text) const {
  for (const KitText& t : texts) {
    if (t.text == text) return &t;
  }
  return nullptr;
}

const KitText* TextRecorder::find(std::string_view text, KitTextKind kind) const {
  for (const KitText& t : texts) {
    if (t.kind == kind && t.text == text) return &t;
  }
  return nullptr;
}

const KitText* TextRecorder::find_prefix(std::string_view prefix) const {
  for (const KitText& t : texts) {
    if (std::string_view(t.text).starts_with(prefix)) return &t;
  }
  return nullptr;
}

void set_text_recorder(TextRecorder* recorder) { g_recorder = recorder; }

bool label(std::string_view text, TextSize style, ImU32 colour, LabelOptions options) {
  FontScope font(style);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const int first = list->VtxBuffer.Size;
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // An enclosing wrap position is kept: it is the nearer edge.
  const float enclosing = ImGui::GetCurrentWindow()->DC.TextWrapPos;
  const float wrap_pos = options.wrap && !(enclosing > 0.0f) ? 0.0f : enclosing;
  const std::vector<WrappedLine> lines = wrapped_text_item(text, wrap_pos);
  ImGui::PopStyleColor();
  if (options.italic) {
    const ImFont* f = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    shear_since(list, first, ImGui::GetItemRectMin().y, size, f->Ascent * size / f->FontSize);
  }
  record(KitTextKind::Label, text, style, colour, true, options.italic);
  if (g_recorder != nullptr) {
    const auto [lo, hi] = ink_since(list, first);
    g_recorder->texts.back().ink_min = lo;
    g_recorder->texts.back().ink_max = hi;
    g_recorder->texts.back().lines = line_texts(text, lines);
  }
  return ImGui::IsItemClicked();
}

bool label(std::string_view text) { return label(text, kBodyStyle, ImGui::GetColorU32(ImGuiCol_Text)); }

void caption_label(std::string_view text, ImU32 colour) {
  label(upper_case(text), {FontFamily::Bold, 11.5f}, colour);
}

float text_width(std::string_view text, TextSize style) {
  ImFont* font = style_font(style);
  return font->CalcTextSizeA(font->FontSize * font->Scale, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

std::string upper_case(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

FittedText fit_at_word(std::string_view text, TextSize style, float width) {
  if (text_width(text, style) <= width) return {std::string(text), false};
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  // The widths add up as the font measures the joined text.
  const float ellipsis = text_width(kEllipsis, style);
  auto fits = [&](std::string_view head) { return text_width(head, style) + ellipsis <= width; };
  // The ends of the words, longest first: a word ends before a blank.
  std::vector<std::size_t> ends;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8_next(text, pos);
    if (at > 0 && is_white_space(c)) ends.push_back(at);
  }
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    std::string_view head = trim_white_space(text.substr(0, *it));
    while (!head.empty() && (head.back() == ',' || head.back() == ';' || head.back() == ':')) {
      head = trim_white_space(head.substr(0, head.size() - 1));
    }
    if (!head.empty() && fits(head)) return {std::string(head) + std::string(kEllipsis), true};
  }
  // Not even the first word fits: its characters that do, at least one.
  std::size_t cut = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    utf8_next(text, pos);
    if (cut > 0 && !fits(text.substr(0, pos))) break;
    cut = pos;
  }
  return {std::string(text.substr(0, cut)) + std::string(kEllipsis), true};
}

namespace {

// The room a tooltip keeps from the window's edges and from the pointer.
constexpr float kTooltipMargin = 6.0f;
const ImVec2 kTooltipOffset{16.0f, 24.0f};  // below and right of the pointer's tip

// The tooltip of `text`, in the current font: at most 40 font sizes wide (the
// window padding included) and never wider than the window; a text with more
// lines than the window's height holds ends after the last line that fits,
// with " …". It goes below and right of the pointer, left of it or above it
// where it would cross the window's edge there, and against the edge when it
// fits neither way.
void show_tooltip(std::string_view text) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 pad = ImGui::GetStyle().WindowPadding;
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const float width = std::max(std::min(size * 40.0f - pad.x, display.x - 2.0f * (kTooltipMargin + pad.x)), size);
  const auto fits = static_cast<std::size_t>(
      std::max(std::floor((display.y - 2.0f * (kTooltipMargin + pad.y)) / size), 1.0f));
  std::string shown(text);
  std::vector<WrappedLine> lines = wrap_lines(*font, size, shown, width);
  if (lines.size() > fits) {
    static constexpr std::string_view kMore = " \xE2\x80\xA6";
    const WrappedLine cut = lines[fits - 1];
    std::string head(text.substr(0, cut.end));
    const auto line_width = [&](const std::string& all) {
      const std::string line = all.substr(cut.begin) + std::string(kMore);
      return font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.data(), line.data() + line.size()).x;
    };
    // Characters go from the end of the last line until " …" fits on it.
    while (head.size() > cut.begin && line_width(head) > width) {
      std::size_t back = head.size() - 1;
      while (back > cut.begin && (static_cast<unsigned char>(head[back]) & 0xC0) == 0x80) --back;
      head.resize(back);
    }
    shown = head + std::string(kMore);
    lines = wrap_lines(*font, size, shown, width);
  }
  float widest = 0.0f;
  for (const WrappedLine& line : lines) {
    const char* begin = shown.data() + line.begin;
    widest = std::max(widest, font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, shown.data() + line.end).x);
  }
  const ImVec2 box(widest + 2.0f * pad.x, static_cast<float>(lines.size()) * size + 2.0f * pad.y);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const auto place = [](float after, float before, float extent, float room) {
    if (after + extent <= room - kTooltipMargin) return after;
    if (before - extent >= kTooltipMargin) return before - extent;
    return std::max(room - kTooltipMargin - extent, kTooltipMargin);
  };
  ImGui::SetNextWindowPos(ImVec2(place(mouse.x + kTooltipOffset.x, mouse.x, box.x, display.x),
                                 place(mouse.y + kTooltipOffset.y, mouse.y, box.y, display.y)));
  ImGui::BeginTooltip();
  wrapped_text_item(shown, pad.x + width);
  ImGui::EndTooltip();
}

// Underlines each line of `text` as drawn from `pos`, one line every font
// size; the blanks at a break belong to no line.
void underline_lines(std::string_view text, std::span<const WrappedLine> lines, ImVec2 pos, ImU32 colour) {
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  ImDrawList* list = ImGui::GetWindowDrawList();
  float y = pos.y + size - 1.0f;
  for (const WrappedLine& line : lines) {
    const char* begin = text.data() + line.begin;
    const float width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, text.data() + line.end).x;
    list->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + width, y), colour, 1.0f);
    y += size;
  }
}

}  // namespace

bool link(std::string_view text, ImU32 colour, TextSize style) {
  FontScope font(style);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  const std::vector<WrappedLine> lines = wrapped_text_item(text, 0.0f);
  ImGui::PopStyleColor();
  // A text item has no id of its own: the link's is made of its text.
  const ImGuiID stop = ImGui::GetID(text.data(), text.data() + text.size());
  const bool pressed = focus_stop(stop);
  record(KitTextKind::Link, text, style, colour);
  record_held(stop, ImGui::GetItemRectMin());
  if (g_recorder != nullptr) g_recorder->texts.back().lines = line_texts(text, lines);
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) {
    underline_lines(text, lines, ImGui::GetItemRectMin(), colour);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  return pressed || (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left));
}

void tooltip(std::string_view text) {
  record(KitTextKind::Tooltip, text, kBodyStyle, ImGui::GetColorU32(ImGuiCol_Text));
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  show_tooltip(text);
}

bool selectable(std::string_view text, std::string_view id, bool selected, TextSize style) {
  FontScope font(style);
  const std::string item = std::string(text) + "##" + std::string(id);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable(item.c_str(), selected);
  const bool pressed = focus_stop(ImGui::GetItemID());
  record(KitTextKind::Selectable, text, style, ImGui::GetColorU32(ImGuiCol_Text));
  record_held(ImGui::GetItemID(), start);
  return clicked || pressed;
}

bool collapsing_header(std::string_view text, std::string_view id, TextSize style) {
  FontScope font(style);
  const std::string item = std::string(text) + "##" + std::string(id);
  bool open = ImGui::CollapsingHeader(item.c_str());
  const ImGuiID header = ImGui::GetItemID();
  // A key toggles the state ImGui keeps under the header's id, as a click does.
  if (focus_stop(header)) {
    open = !open;
    ImGui::GetStateStorage()->SetInt(header, open ? 1 : 0);
  }
  record(KitTextKind::Header, text, style, ImGui::GetColorU32(ImGuiCol_Text));
  // The arrow stands one frame padding in from the header's left end.
  record_held(header, ImVec2(ImGui::GetItemRectMin().x + ImGui::GetStyle().FramePadding.x, ImGui::GetItemRectMin().y));
  return open;
}

WrapRow::WrapRow() : right_(wrap_right()) {}

void WrapRow::next(float width) {
  if (first_) {
    first_ = false;
    return;
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x * 0.5f;
  if (ImGui::GetItemRectMax().x + spacing + width <= right_) ImGui::SameLine(0.0f, spacing);
}

bool WrapRow::label(std::string_view text, TextSize style, ImU32 colour, bool italic) {
  next(std::min(text_width(text, style), right_ - ImGui::GetCursorScreenPos().x));
  LabelOptions options;
  options.italic = italic;
  return merido::label(text, style, colour, options);
}

void WrapRow::trailing(std::string_view text, TextSize style, ImU32 colour) {
  if (!first_) ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x * 0.5f);
  first_ = false;
  LabelOptions options;
  options.wrap = false;
  merido::label(text, style, colour, options);
}

bool WrapRow::link(std::string_view text, ImU32 colour, TextSize style) {
  next(text_width(text, style));
  return merido::link(text, colour, style);
}

bool button(std::string_view text, const ButtonOptions& options) {
  const ImU32 colour = options.text_colour.value_or(ImGui::GetColorU32(ImGuiCol_Text));
  FontScope font(options.style);
  int colours = 0;
  if (options.text_colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, *options.text_colour);
    ++colours;
  }
  if (options.fill) {
    ImGui::PushStyleColor(ImGuiCol_Button, options.fill->u32());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, scaled(*options.fill, 1.12f).u32());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, scaled(*options.fill, 0.9f).u32());
    colours += 3;
  }
  if (options.frameless) {
    // No fill at rest, under the pointer or pressed: only the text shows.
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    colours += 3;
  }
  if (!options.enabled) ImGui::BeginDisabled();
  const std::string id = options.id.empty() ? std::string(text) : std::string(text) + "###" + std::string(options.id);
  ImVec2 size = ImGui::CalcTextSize(id.c_str(), nullptr, true);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  size = ImVec2(std::max(size.x + pad.x * 2.0f, options.min_size.x),
                std::max(std::max(size.y + pad.y * 2.0f, kWidgetHeight), options.min_size.y));
  const bool clicked = ImGui::Button(id.c_str(), size);
  const bool pressed = focus_stop(ImGui::GetItemID(), options.enabled);
  record(KitTextKind::Button, text, options.style, colour, options.enabled, false,
         options.fill ? options.fill->u32() : 0);
  record_held(ImGui::GetItemID(), ImGui::GetItemRectMin());
  if (!options.enabled) ImGui::EndDisabled();
  if (options.frameless) ImGui::PopStyleVar();
  ImGui::PopStyleColor(colours);
  return (clicked || pressed) && options.enabled;
}

void spinner(float size, ImU32 colour) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  const float radius = size * 0.5f - 2.0f;
  const ImVec2 centre(pos.x + size * 0.5f, pos.y + size * 0.5f);
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->PathClear();
  for (int i = 0; i <= 24; ++i) {
    const float a = start + static_cast<float>(i) / 24.0f * 4.5f;
    list->PathLineTo(ImVec2(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius));
  }
  list->PathStroke(colour, 0, 2.0f);
}

namespace {

int resize_callback(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

// The stops of the keyboard focus (text boxes, buttons, links, selectable
// lines and headers) in the order they were drawn, in the last frame and in
// this one, each with whether it is enabled and the root window it was drawn
// in; the stop that Tab or Shift+Tab gives the focus to in this frame; the
// button, link, line or header that holds the focus (a text box holds it as
// ImGui's active item) and its place in the order it was last drawn in;
// whether Enter or Space presses it in this frame; the box that Enter or
// Escape let go of, which takes the focus back; whether the next stop drawn
// takes the focus; and the window that keeps the focus (asked for in the last
// frame, in force in this one and in the last), with the stop that held the
// focus before it took it.
struct TabStop {
  ImGuiID id = 0;
  bool box = false;
  bool enabled = true;
  ImGuiID window = 0;
};
struct TabOrder {
  ImGuiContext* context = nullptr;
  int frame = -1;
  std::vector<TabStop> last, now;
  ImGuiID target = 0;
  ImGuiID held = 0;
  std::size_t held_at = 0;
  bool press = false;
  bool enter = false;
  bool escape = false;
  ImGuiID refocus = 0;
  bool focus_next = false;
  ImGuiID keep_asked = 0, kept = 0, was_kept = 0;
  ImGuiID before_kept = 0;
  // The ring drawn in this frame, for the recorder.
  ImGuiID ring_id = 0;
  ImVec2 ring_min{0, 0}, ring_max{0, 0};
};
TabOrder g_tabs;

// Starts this frame's order on its first use in the frame.
void roll_tab_order() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  const int frame = ImGui::GetFrameCount();
  if (g_tabs.context == context && g_tabs.frame == frame) return;
  if (g_tabs.context != context || frame < g_tabs.frame) {  // another context's stops
    g_tabs.now.clear();
    g_tabs.held = 0;
    g_tabs.refocus = 0;
    g_tabs.keep_asked = g_tabs.kept = 0;
    g_tabs.before_kept = 0;
  }
  g_tabs.context = context;
  g_tabs.frame = frame;
  g_tabs.last = std::move(g_tabs.now);
  g_tabs.now.clear();
  g_tabs.target = 0;
  g_tabs.press = false;
  g_tabs.enter = false;
  g_tabs.escape = false;
  g_tabs.focus_next = false;
  g_tabs.was_kept = g_tabs.kept;
  g_tabs.kept = std::exchange(g_tabs.keep_asked, 0);
  g_tabs.ring_id = 0;
}

ImGuiID root_window_id() { return ImGui::GetCurrentWindow()->RootWindow->ID; }

// Whether a stop of the window being drawn may hold the focus: any while no
// window keeps it, else only those of that window.
bool inside_kept(ImGuiID window) { return g_tabs.kept == 0 || window == g_tabs.kept; }

void record_held(ImGuiID id, ImVec2 text_min) {
  if (g_recorder != nullptr && !g_recorder->texts.empty()) {
    KitText& text = g_recorder->texts.back();
    text.id = id;
    text.active = id != 0 && g_tabs.held == id;
    text.text_min = text_min;
    const ImDrawList* list = ImGui::GetWindowDrawList();
    text.clip_min = list->GetClipRectMin();
    text.clip_max = list->GetClipRectMax();
    if (text.active && g_tabs.ring_id == id) {
      text.ring_min = g_tabs.ring_min;
      text.ring_max = g_tabs.ring_max;
    }
  }
}

// Enters the item just drawn into this frame's order, at `rect`. The stop
// that holds the focus shows a ring in the navigation colour, 2 points
// outside it but inside the clip rectangle of its list or panel, so that the
// ring shows whole where the item meets the edge; when Tab has just brought
// the focus to it, it is scrolled into view. Returns whether Enter or Space
// pressed it; a press counts once, for the stop that held the focus when the
// keys were taken.
bool focus_stop_at(ImGuiID id, const ImRect& rect, bool enabled) {
  roll_tab_order();
  const ImGuiID window = root_window_id();
  g_tabs.now.push_back({id, false, enabled, window});
  if (g_tabs.focus_next && enabled && inside_kept(window)) {
    g_tabs.focus_next = false;
    if (ImGui::GetActiveID() != 0) ImGui::ClearActiveID();
    g_tabs.held = id;
    g_tabs.target = id;
    g_tabs.refocus = 0;
  }
  if (g_tabs.held != id) return false;
  g_tabs.held_at = g_tabs.now.size() - 1;
  // The stroke is 2 wide about a path half a point inside the rectangle:
  // with its smoothed edge it reaches a point outside the rectangle.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 clip_lo = list->GetClipRectMin(), clip_hi = list->GetClipRectMax();
  const ImVec2 lo(std::max(rect.Min.x - 2.0f, clip_lo.x + 1.0f), std::max(rect.Min.y - 2.0f, clip_lo.y + 1.0f));
  const ImVec2 hi(std::min(rect.Max.x + 2.0f, clip_hi.x - 1.0f), std::min(rect.Max.y + 2.0f, clip_hi.y - 1.0f));
  list->AddRect(lo, hi, ImGui::GetColorU32(ImGuiCol_NavHighlight), 4.0f, 0, 2.0f);
  g_tabs.ring_id = id;
  g_tabs.ring_min = ImVec2(lo.x - 1.0f, lo.y - 1.0f);
  g_tabs.ring_max = ImVec2(hi.x + 1.0f, hi.y + 1.0f);
  if (g_tabs.target == id) ImGui::ScrollToRect(ImGui::GetCurrentWindow(), rect, ImGuiScrollFlags_KeepVisibleEdgeY);
  return std::exchange(g_tabs.press, false);
}

bool focus_stop(ImGuiID id, bool enabled) {
  return focus_stop_at(id, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), enabled);
}

// The box that held the focus in the last frame and the size of its
// window's view then.
struct FocusedBox {
  ImGuiID box = 0;
  ImVec2 view{0.0f, 0.0f};
};
FocusedBox g_focused;

// A line break of the Unicode set: LF, VT, FF, CR, NEL, LS and PS.
bool is_line_break(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8_next(text, pos);
    if (!is_line_break(c)) {
      out.append(text.substr(at, pos - at));
      continue;
    }
    out += ' ';
    if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;  // CR LF is one break
  }
  return out;
}

namespace {

// The clipboard that a paste read before `paste_on_one_line` took its place,
// and the flattened text handed to ImGui, which keeps the pointer only until
// the next read.
struct PasteSource {
  const char* (*get)(void* user_data) = nullptr;
  void (*set)(void* user_data, const char* text) = nullptr;
  void* user_data = nullptr;
  std::string flat;
};
PasteSource g_paste;

const char* one_line_clipboard(void* user_data) {
  auto* source = static_cast<PasteSource*>(user_data);
  const char* text = source->get != nullptr ? source->get(source->user_data) : nullptr;
  if (text == nullptr) return nullptr;
  source->flat = one_line(text);
  return source->flat.c_str();
}

// Copying goes to the clipboard as before, with its own user data.
void clipboard_set(void* user_data, const char* text) {
  auto* source = static_cast<PasteSource*>(user_data);
  if (source->set != nullptr) source->set(source->user_data, text);
}

}  // namespace

void paste_on_one_line(ImGuiIO& io) {
  if (io.GetClipboardTextFn == one_line_clipboard) return;
  g_paste.get = io.GetClipboardTextFn;
  g_paste.set = io.SetClipboardTextFn;
  g_paste.user_data = io.ClipboardUserData;
  io.GetClipboardTextFn = one_line_clipboard;
  io.SetClipboardTextFn = clipboard_set;
  io.ClipboardUserData = &g_paste;
}

void focus_keys(const FrameKeys& keys) {
  roll_tab_order();
  g_tabs.enter = keys.enter > 0;
  g_tabs.escape = keys.escape;
  std::vector<TabStop>& last = g_tabs.last;
  const auto in_last = [](ImGuiID id) {
    return std::find_if(g_tabs.last.begin(), g_tabs.last.end(), [id](const TabStop& s) { return s.id == id; });
  };
  // The first stop that may take the focus from `from` on, `step` at a time,
  // round the order; null when there is none.
  const auto next_stop = [](std::ptrdiff_t from, int step) -> const TabStop* {
    const auto count = static_cast<std::ptrdiff_t>(g_tabs.last.size());
    for (std::ptrdiff_t k = 0; k < count; ++k) {
      const TabStop& stop = g_tabs.last[static_cast<std::size_t>(((from + step * k) % count + count) % count)];
      if (stop.enabled && inside_kept(stop.window)) return &stop;
    }
    return nullptr;
  };
  // A box asks for the focus when it is drawn; a box that holds the focus
  // lets go of it for any other stop, its text kept as typed.
  const auto give = [](const TabStop& stop) {
    g_tabs.target = stop.id;
    g_tabs.refocus = 0;
    if (stop.box) {
      g_tabs.held = 0;
    } else {
      if (ImGui::GetActiveID() != 0) ImGui::ClearActiveID();
      g_tabs.held = stop.id;
    }
  };
  const ImGuiID active = ImGui::GetActiveID();
  const auto active_box = in_last(active);
  const bool box_focused = active != 0 && active_box != last.end() && active_box->box;
  const ImGuiWindow* active_window = ImGui::GetCurrentContext()->ActiveIdWindow;
  const bool active_behind =
      active != 0 && g_tabs.kept != 0 && (active_window == nullptr || active_window->RootWindow->ID != g_tabs.kept);
  // A click puts the focus where ImGui puts it.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) g_tabs.held = 0;
  if (g_tabs.kept != 0 && g_tabs.was_kept != g_tabs.kept) {
    // A window that keeps the focus takes it from whatever held it behind.
    g_tabs.before_kept = g_tabs.held != 0 ? g_tabs.held : box_focused ? active : 0;
    if (active_behind) ImGui::ClearActiveID();
    g_tabs.held = 0;
    if (g_tabs.before_kept != 0) {
      if (const TabStop* first = next_stop(0, 1)) give(*first);
    }
  } else if (g_tabs.kept == 0 && g_tabs.was_kept != 0) {
    // It is gone: the focus goes back to where it was.
    const auto back = in_last(std::exchange(g_tabs.before_kept, 0));
    if (back != last.end()) give(*back);
  }
  // Escape is the keeping window's: a box behind it neither takes it nor
  // undoes its editing.
  if (keys.escape && active_behind && ImGui::GetActiveID() != 0) ImGui::ClearActiveID();
  // A stop no longer drawn hands the focus to the one drawn in its place.
  if (g_tabs.held != 0 && in_last(g_tabs.held) == last.end()) {
    g_tabs.held = 0;
    if (!last.empty()) {
      const auto at = static_cast<std::ptrdiff_t>(std::min(g_tabs.held_at, last.size() - 1));
      if (const TabStop* stop = next_stop(at, 1)) give(*stop);
    }
  }
  if (keys.tab != 0 && !last.empty()) {
    auto at = box_focused ? active_box : in_last(g_tabs.held);
    std::ptrdiff_t from = keys.tab > 0 ? 0 : static_cast<std::ptrdiff_t>(last.size()) - 1;
    if (at != last.end()) from = (at - last.begin()) + keys.tab;
    const TabStop* stop = next_stop(from, keys.tab);
    if (stop != nullptr) give(*stop);
    return;
  }
  g_tabs.press = g_tabs.held != 0 && (keys.enter > 0 || keys.space > 0);
}

bool focus_on_stop() {
  roll_tab_order();
  return g_tabs.held != 0;
}

void keep_focus_here() {
  roll_tab_order();
  g_tabs.keep_asked = root_window_id();
}

bool focus_kept() {
  roll_tab_order();
  return g_tabs.kept != 0;
}

void focus_next_stop() {
  roll_tab_order();
  g_tabs.focus_next = true;
}

bool close_button_stop() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (!window->HasCloseButton) return false;
  // ImGui puts the button at the title bar's right end, a frame padding in,
  // a font size wide, and draws its cross and its hover disc about the
  // middle of the bar; the ring goes round the disc.
  const ImRect bar = window->TitleBarRect();
  const float size = ImGui::GetFontSize();
  const float radius = size * 0.5f + 1.0f;
  const ImVec2 centre(bar.Max.x - ImGui::GetStyle().FramePadding.x - size * 0.5f, (bar.Min.y + bar.Max.y) * 0.5f);
  const ImRect disc(ImVec2(centre.x - radius, centre.y - radius), ImVec2(centre.x + radius, centre.y + radius));
  const ImGuiID id = window->GetID("#CLOSE");
  // The title bar lies outside the clip rectangle of the window's content.
  ImGui::PushClipRect(window->Rect().Min, window->Rect().Max, false);
  const bool pressed = focus_stop_at(id, disc, true);
  if (g_recorder != nullptr) {
    KitText recorded;
    recorded.kind = KitTextKind::Button;
    recorded.text = "\xC3\x97";  // the cross ImGui draws
    recorded.style = kButtonStyle;
    recorded.colour = ImGui::GetColorU32(ImGuiCol_Text);
    recorded.min = disc.Min;
    recorded.max = disc.Max;
    g_recorder->texts.push_back(std::move(recorded));
  }
  record_held(id, disc.Min);
  ImGui::PopClipRect();
  return pressed;
}

TextBoxResult text_box(const char* id, std::string& text, const TextBoxOptions& options) {
  if (!options.hint.empty()) record(KitTextKind::Hint, options.hint, options.style, 0);
  if (text.find_first_of("\n\v\f\r\xC2\xE2") != std::string::npos) {
    std::string flat = one_line(text);
    if (flat != text) text = std::move(flat);
  }
  roll_tab_order();
  const ImGuiID box = ImGui::GetID(id);
  const ImGuiID window = root_window_id();
  g_tabs.now.push_back({box, true, true, window});
  const bool refocus = g_tabs.refocus == box;
  if (refocus) g_tabs.refocus = 0;
  const bool next = g_tabs.focus_next && inside_kept(window);
  if (next) {
    g_tabs.focus_next = false;
    g_tabs.held = 0;
  }
  const bool focus = options.focus || refocus || next || (g_tabs.target != 0 && box == g_tabs.target);
  // Another box that asks for the focus wins over one that Enter let go of.
  if (focus && !refocus) g_tabs.refocus = 0;
  FontScope font(options.style);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, options.padding);
  ImGui::SetNextItemWidth(options.width < 0.0f ? ImGui::GetContentRegionAvail().x : options.width);
  if (focus) ImGui::SetKeyboardFocusHere();
  const std::string hint(options.hint);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const int first = list->VtxBuffer.Size;
  TextBoxResult result;
  result.changed = ImGui::InputTextWithHint(id, hint.c_str(), text.data(), text.capacity() + 1,
                                            ImGuiInputTextFlags_CallbackResize, resize_callback, &text);
  ImGui::PopStyleVar();
  result.active = ImGui::IsItemActive();
  result.deactivated = ImGui::IsItemDeactivated();
  if (result.active) g_tabs.held = 0;
  // Enter and Escape end ImGui's editing; the box keeps the focus, so that
  // the next value can be typed at once, unless a click or Tab took it or a
  // window in front keeps it.
  if (result.deactivated && (g_tabs.enter || g_tabs.escape) && g_tabs.target == 0 && g_tabs.held == 0 &&
      !ImGui::IsMouseClicked(ImGuiMouseButton_Left) && inside_kept(window)) {
    g_tabs.refocus = box;
  }
  record(KitTextKind::TextBox, text, options.style, 0);
  if (g_recorder != nullptr) {
    g_recorder->texts.back().id = box;
    g_recorder->texts.back().active = result.active;
    const auto [lo, hi] = ink_since(list, first);
    g_recorder->texts.back().ink_min = lo;
    g_recorder->texts.back().ink_max = hi;
  }
  // ImGui scrolls a box into view when it takes the focus, but not when its
  // window changes size later (a window made smaller right after it opened,
  // which moves a field far down a page): the box that holds the focus is
  // brought back into view then, to the middle.
  if (result.active) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 size = window->InnerRect.GetSize();
    if (g_focused.box == box && (g_focused.view.x != size.x || g_focused.view.y != size.y)) {
      ImGui::ScrollToRect(window, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                          ImGuiScrollFlags_KeepVisibleCenterY);
    }
    g_focused = {box, size};
  }
  return result;
}

Card::Card(const char* id, const Palette& palette, ImVec2 margin, float rounding, std::optional<Rgba> fill,
           std::optional<Rgba> stroke, ImRect* rect)
    : rect_(rect),
      list_(ImGui::GetWindowDrawList()),
      start_(ImGui::GetCursorScreenPos()),
      width_(ImGui::GetContentRegionAvail().x),
      rounding_(rounding),
      fill_(fill.value_or(palette.card).u32()),
      stroke_(stroke.value_or(palette.border).u32()) {
  record(KitTextKind::Card, id, kBodyStyle, fill_);
  if (g_recorder != nullptr) {
    recorded_ = g_recorder->texts.size() - 1;
    g_recorder->texts.back().stroke = stroke_;
  }
  splitter_.Split(list_, 2);
  splitter_.SetCurrentChannel(list_, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, margin);
  open_ = ImGui::BeginTable(id, 1, ImGuiTableFlags_PadOuterX, ImVec2(width_, 0.0f));
  ImGui::PopStyleVar();
  if (open_) {
    ImGui::TableSetupColumn("content", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
  }
}

Card::~Card() {
  if (open_) ImGui::EndTable();
  // EndTable moved the cursor below the table and its item spacing.
  const ImVec2 end(start_.x + width_, ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y);
  if (rect_ != nullptr) *rect_ = ImRect(start_, end);
  if (g_recorder != nullptr && recorded_ < g_recorder->texts.size()) {
    g_recorder->texts[recorded_].min = start_;
    g_recorder->texts[recorded_].max = end;
  }
  splitter_.SetCurrentChannel(list_, 0);
  if (open_) {
    list_->AddRectFilled(start_, end, fill_, rounding_);
    if ((stroke_ & IM_COL32_A_MASK) != 0) list_->AddRect(start_, end, stroke_, rounding_, 0, 1.0f);
  }
  splitter_.Merge(list_);
}

Columns::Columns(const char* id, int count) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 0.0f));
  open_ = ImGui::BeginTable(id, std::max(count, 1), ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoPadOuterX,
                            ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
  ImGui::PopStyleVar();
  if (open_) ImGui::TableNextRow();
}

Columns::~Columns() {
  if (open_) ImGui::EndTable();
}

void Columns::next() {
  if (open_) ImGui::TableNextColumn();
}

Area::Area(const char* id, float left, float width) {
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + left);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
  open_ = ImGui::BeginTable(id, 1, ImGuiTableFlags_NoPadOuterX, ImVec2(std::max(width, 1.0f), 0.0f));
  ImGui::PopStyleVar();
  if (open_) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
  }
}

Area::~Area() {
  if (open_) ImGui::EndTable();
}

void vgap(float height) {
  // ImGui puts the item spacing after every item; a gap replaces it, so the
  // next item starts `height` below the last one.
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  if (height >= 2.0f * spacing) {
    ImGui::Dummy(ImVec2(0.0f, height - 2.0f * spacing));
  } else {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - spacing + height);
  }
}

OwnedTexture& OwnedTexture::operator=(OwnedTexture&& other) noexcept {
  if (this != &other) {
    reset();
    store_ = other.store_;
    handle_ = other.handle_;
    width_ = other.width_;
    height_ = other.height_;
    other.store_ = nullptr;
  }
  return *this;
}

void OwnedTexture::reset() {
  if (store_ != nullptr) store_->release(handle_);
  store_ = nullptr;
}

}  // namespace merido
