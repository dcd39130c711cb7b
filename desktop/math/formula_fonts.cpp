#include "desktop/math/formula_fonts.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

#include <stb_truetype.h>

#include "assets/embedded.hpp"
#include "assets/model_data.hpp"
#include "engine/base/json.hpp"

namespace merido {
namespace {

constexpr std::string_view kProportional[] = {"sans"};
constexpr std::string_view kMonospace[] = {"mono", "sans"};
// "sans" a second time: the proportional list is copied after "bold", "sans".
constexpr std::string_view kBold[] = {"bold", "sans", "sans"};
constexpr std::string_view kMath[] = {"serif", "sans"};
constexpr std::string_view kMathIt[] = {"serif-it", "serif", "sans"};
constexpr std::string_view kMathBf[] = {"serif-bf", "serif", "sans"};

// The factor from an em size to ImGui's pixel size for one face: its ascent
// minus its descent (hhea, as ImGui reads them) over its units per em.
float em_to_imgui_size(std::string_view face) {
  const std::span<const unsigned char> bytes = embedded_font(face);
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0))) return 1.0f;
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  return static_cast<float>(ascent - descent) * stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
}

float face_factor(std::string_view face) {
  static const std::array<std::pair<std::string_view, float>, 6> factors = [] {
    std::array<std::pair<std::string_view, float>, 6> out;
    std::size_t i = 0;
    for (std::string_view name : {"sans", "bold", "mono", "serif", "serif-it", "serif-bf"}) {
      out[i++] = {name, em_to_imgui_size(name)};
    }
    return out;
  }();
  for (const auto& [name, factor] : factors) {
    if (name == face) return factor;
  }
  return 1.0f;
}

void add_strings(ImFontGlyphRangesBuilder& builder, const JsonValue& value) {
  if (value.is_string()) {
    builder.AddText(value.as_string().c_str());
  } else if (value.is_array()) {
    for (const JsonValue& item : value.as_array()) add_strings(builder, item);
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.as_object()) add_strings(builder, member);
  }
}

// Built once: the ranges must outlive every atlas that points at them.
const ImVector<ImWchar>& glyph_ranges() {
  static const ImVector<ImWchar> ranges = [] {
    ImFontGlyphRangesBuilder builder;
    static const ImWchar blocks[] = {
        0x0020, 0x00FF,  // Basic Latin, Latin-1 Supplement
        0x0370, 0x03FF,  // Greek and Coptic
        0x2000, 0x206F,  // General Punctuation
        0x2100, 0x214F,  // Letterlike Symbols
        0x2190, 0x21FF,  // Arrows
        0x2200, 0x22FF,  // Mathematical Operators
        0x2300, 0x23FF,  // Miscellaneous Technical
        0x27E8, 0x27E9,  // the angle brackets
        0x2600, 0x2600,  // the sun of the theme button
        0x263E, 0x263E,  // and its moon
        0,
    };
    builder.AddRanges(blocks);
    for (std::string_view text : {geometry_descriptor_text(), model_index_text()}) {
      Result<JsonValue, ErrorText> parsed = json_parse(text);
      if (parsed.has_value()) add_strings(builder, parsed.value());
    }
    ImVector<ImWchar> out;
    builder.BuildRanges(&out);
    return out;
  }();
  return ranges;
}

// Adds one ImFont of `family` at `em` (scaled to `pixels_per_unit`): the first
// face as a new font, the others merged into it. A face named twice adds
// nothing the first time did not, so it is merged once.
ImFont* add_family_font(ImFontAtlas& atlas, FontFamily family, float em, float pixels_per_unit) {
  ImFont* font = nullptr;
  std::span<const std::string_view> faces = family_faces(family);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || faces[j] == faces[i];
    if (seen) continue;
    const std::span<const unsigned char> bytes = embedded_font(faces[i]);
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes are the program's own
    config.MergeMode = font != nullptr;
    config.SizePixels = em * pixels_per_unit * face_factor(faces[i]);
    config.GlyphRanges = glyph_ranges().Data;
    // Horizontal oversampling places small text at fractions of a pixel; the
    // formula fonts are large and drawn scaled down, where it would only cost
    // atlas space.
    config.OversampleH = em >= kFormulaBakeSize ? 1 : 2;
    std::snprintf(config.Name, sizeof config.Name, "%.*s %g", static_cast<int>(faces[i].size()), faces[i].data(),
                  static_cast<double>(em));
    // ImGui takes a mutable pointer but, not owning the data, never writes to it.
    ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                               static_cast<int>(bytes.size()), config.SizePixels, &config,
                                               config.GlyphRanges);
    if (font == nullptr) font = added;
  }
  return font;
}

}  // namespace

std::span<const std::string_view> family_faces(FontFamily family) {
  switch (family) {
    case FontFamily::Proportional: return kProportional;
    case FontFamily::Monospace: return kMonospace;
    case FontFamily::Bold: return kBold;
    case FontFamily::Math: return kMath;
    case FontFamily::MathIt: return kMathIt;
    case FontFamily::MathBf: return kMathBf;
  }
  return {};
}

ImFont* FontFamilies::font(FontFamily family, float size) const {
  const std::vector<Baked>& baked = baked_[static_cast<std::size_t>(family)];
  const Baked* best = nullptr;
  for (const Baked& b : baked) {
    if (best == nullptr || std::fabs(b.em - size) < std::fabs(best->em - size)) best = &b;
  }
  return best == nullptr ? nullptr : best->font;
}

std::vector<float> FontFamilies::sizes(FontFamily family) const {
  std::vector<float> out;
  for (const Baked& b : baked_[static_cast<std::size_t>(family)]) out.push_back(b.em);
  return out;
}

const FontFamilies::Baked* FontFamilies::measuring_font(FontFamily family) const {
  const Baked* best = nullptr;
  for (const Baked& b : baked_[static_cast<std::size_t>(family)]) {
    if (b.em == kFormulaBakeSize) return &b;
    if (best == nullptr || b.em > best->em) best = &b;
  }
  return best;
}

TextRunHandle FontFamilies::lay_out(std::string_view text, FontFamily family, float size, ImU32 colour) const {
  auto run = std::make_shared<LaidOutText>();
  run->text = std::string(text);
  run->colour = colour;
  const Baked* baked = measuring_font(family);
  if (baked == nullptr) return run;
  // ImGui scales a font by size / FontSize, where FontSize is the pixel size of
  // its first face; in em that face is bake_em, so this size draws one em as
  // `size` units.
  const ImFont* font = baked->font;
  run->font = font;
  run->font_size = size * font->FontSize / baked->bake_em;
  const char* begin = run->text.data();
  run->width = font->CalcTextSizeA(run->font_size, FLT_MAX, 0.0f, begin, begin + run->text.size()).x;
  run->height = run->font_size;  // ImGui's line height is its font size
  // Every glyph of a run sits on the font's baseline, Ascent below the top.
  if (!run->text.empty()) run->baseline = font->Ascent * run->font_size / font->FontSize;
  return run;
}

bool operator==(const FontFamilies& a, const FontFamilies& b) {
  for (std::size_t f = 0; f < kFontFamilyCount; ++f) {
    if (a.sizes(static_cast<FontFamily>(f)) != b.sizes(static_cast<FontFamily>(f))) return false;
  }
  return true;
}

Result<FontFamilies, ErrorText> install_fonts(ImFontAtlas& atlas, std::span<const TextSize> text_sizes,
                                              float display_scale) {
  if (!(display_scale > 0.0f) || !std::isfinite(display_scale)) display_scale = 1.0f;
  atlas.Clear();
  FontFamilies families;
  auto add = [&](FontFamily family, float em) {
    std::vector<FontFamilies::Baked>& baked = families.baked_[static_cast<std::size_t>(family)];
    if (!(em > 0.0f) || !std::isfinite(em)) return;
    for (const FontFamilies::Baked& b : baked) {
      if (b.em == em) return;
    }
    ImFont* font = add_family_font(atlas, family, em, display_scale);
    if (font != nullptr) baked.push_back({em, em * display_scale, font});
  };
  for (const TextSize& style : text_sizes) add(style.family, style.size);
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Math, FontFamily::MathIt, FontFamily::MathBf}) {
    add(family, kFormulaBakeSize);
  }
  if (!atlas.Build()) return ErrorText{"the font atlas could not be built"};
  // Baked at the display scale, drawn in logical units.
  for (ImFont* font : atlas.Fonts) font->Scale = 1.0f / display_scale;
  return families;
}

}  // namespace merido
