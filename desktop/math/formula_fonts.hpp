// The formula fonts: the built-in faces registered with ImGui, the font
// families built from them, and the measuring of text runs that layout uses.
//
// A family is an ordered list of faces; a glyph missing from the first face is
// taken from the next one that has it. ImGui has no families, so each family is
// one ImFont per size with its faces merged in list order (the first face that
// holds a glyph wins). ImGui's own default face is a Latin bitmap face, so the
// defaults behind the proportional and monospace families are empty here.
//
// Sizes are em sizes, as layout means them: ImGui maps its pixel size to a
// face's ascent minus descent, so each face is baked at em × (ascent −
// descent) / unitsPerEm of its own tables and one em is one size unit.
//
// `install_fonts` clears the atlas and rebuilds it from nothing each call, so
// two calls give the same families; the fonts of an earlier call are gone.
// The font bytes are the program's own (ImGui does not own or free them), and
// the glyph ranges live for the whole process. Nothing here draws or needs a
// window: measuring reads the built atlas only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "engine/base/result.hpp"

namespace merido {

enum class FontFamily : std::uint8_t { Proportional, Monospace, Bold, Math, MathIt, MathBf };
inline constexpr std::size_t kFontFamilyCount = 6;

// The family's faces, by their built-in names, in fallback order: the
// proportional family "sans"; monospace "mono", "sans"; "bold" "bold", "sans",
// "sans"; "math" "serif", "sans"; "math-it" "serif-it", "serif", "sans";
// "math-bf" "serif-bf", "serif", "sans".
std::span<const std::string_view> family_faces(FontFamily family);

// One text style of the shell: a family at an em size.
struct TextSize {
  FontFamily family;
  float size;
};

// The em size (before the display scale) at which the formula fonts are baked
// once; formulas at other sizes are drawn scaled from it.
inline constexpr float kFormulaBakeSize = 40.0f;

// One run of text laid out on a single line, shared by the boxes that hold it.
struct LaidOutText {
  std::string text;
  const ImFont* font = nullptr;  // what AddText draws with (null: the current font)
  float font_size = 0.0f;        // the size AddText takes, in ImGui's own measure
  ImU32 colour = 0;
  float width = 0.0f;
  float height = 0.0f;            // the height of its line, as a label would take it
  std::optional<float> baseline;  // from the run's top; none when it has no glyph
};
using TextRunHandle = std::shared_ptr<const LaidOutText>;

// What layout asks of the fonts: one line of text in a family at an em size.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual TextRunHandle lay_out(std::string_view text, FontFamily family, float size, ImU32 colour) const = 0;
};

// The families installed in one atlas. Valid while that atlas is not cleared
// or rebuilt. Measures with the fonts baked at the formula size where the
// family has one (the largest baked size otherwise), so a formula's geometry
// does not depend on the shell's text sizes.
class FontFamilies final : public TextMeasurer {
 public:
  // The ImFont of `family` baked at `size` (the nearest baked size when there
  // is none at exactly `size`); null when the family was not installed.
  ImFont* font(FontFamily family, float size) const;
  // The em sizes at which `family` is baked, in the order they were added.
  std::vector<float> sizes(FontFamily family) const;

  TextRunHandle lay_out(std::string_view text, FontFamily family, float size, ImU32 colour) const override;

  // The same families baked at the same sizes (the fonts themselves are not
  // compared: each atlas has its own).
  friend bool operator==(const FontFamilies& a, const FontFamilies& b);

 private:
  friend Result<FontFamilies, ErrorText> install_fonts(ImFontAtlas&, std::span<const TextSize>, float);

  struct Baked {
    float em;  // the em size before the display scale
    float bake_em;  // the em size in atlas pixels
    ImFont* font;
  };
  const Baked* measuring_font(FontFamily family) const;

  std::array<std::vector<Baked>, kFontFamilyCount> baked_;
};

// Clears `atlas`, adds the shell's text sizes in the order given (the first
// becomes the atlas's first font, ImGui's default), then the formula families
// and the proportional family at kFormulaBakeSize, bakes everything at
// `display_scale` pixels per unit and builds the atlas. A failed build is an
// error. The glyphs: Latin-1, Greek, General Punctuation, Letterlike Symbols,
// Arrows, Mathematical Operators, Miscellaneous Technical, the angle brackets
// the sun and moon of the theme button, and every character of the built-in
// descriptor and index.
Result<FontFamilies, ErrorText> install_fonts(ImFontAtlas& atlas, std::span<const TextSize> text_sizes,
                                              float display_scale = 1.0f);

}  // namespace merido
