#include "desktop/math/formula_fonts.hpp"

#include <gtest/gtest.h>

#include <stb_truetype.h>

#include "assets/embedded.hpp"

namespace merido {
namespace {

// A face's own tables, read apart from ImGui.
class Face {
 public:
  explicit Face(std::string_view name) {
    const std::span<const unsigned char> bytes = embedded_font(name);
    ok_ = stbtt_InitFont(&info_, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)) != 0;
  }
  bool has(char32_t c) const { return ok_ && stbtt_FindGlyphIndex(&info_, static_cast<int>(c)) != 0; }
  // The advance of `c` at em size `s`: advance × s / unitsPerEm.
  float advance(char32_t c, float s) const {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info_, static_cast<int>(c), &advance, &bearing);
    return static_cast<float>(advance) * stbtt_ScaleForMappingEmToPixels(&info_, s);
  }

 private:
  stbtt_fontinfo info_{};
  bool ok_ = false;
};

const TextSize kShellSizes[] = {
    {FontFamily::Proportional, 14.5f}, {FontFamily::Bold, 22.0f}, {FontFamily::Monospace, 14.0f},
    {FontFamily::Proportional, 12.0f}};

class Fonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    atlas_ = new ImFontAtlas();
    Result<FontFamilies, ErrorText> installed = install_fonts(*atlas_, kShellSizes);
    ASSERT_TRUE(installed.has_value()) << installed.error().text;
    families_ = new FontFamilies(installed.release_value());
  }
  static void TearDownTestSuite() {
    delete families_;
    delete atlas_;
  }
  static ImFontAtlas* atlas_;
  static FontFamilies* families_;
};
ImFontAtlas* Fonts::atlas_ = nullptr;
FontFamilies* Fonts::families_ = nullptr;

TEST_F(Fonts, EachFamilyListsItsFaces) {
  const auto names = [](FontFamily f) {
    std::vector<std::string_view> out;
    for (std::string_view face : family_faces(f)) out.push_back(face);
    return out;
  };
  using V = std::vector<std::string_view>;
  EXPECT_EQ(names(FontFamily::Proportional), (V{"sans"}));
  EXPECT_EQ(names(FontFamily::Monospace), (V{"mono", "sans"}));
  EXPECT_EQ(names(FontFamily::Bold), (V{"bold", "sans", "sans"}));
  EXPECT_EQ(names(FontFamily::Math), (V{"serif", "sans"}));
  EXPECT_EQ(names(FontFamily::MathIt), (V{"serif-it", "serif", "sans"}));
  EXPECT_EQ(names(FontFamily::MathBf), (V{"serif-bf", "serif", "sans"}));
}

TEST_F(Fonts, ShellSizesInOrderThenTheFormulaSize) {
  EXPECT_EQ(families_->sizes(FontFamily::Proportional), (std::vector<float>{14.5f, 12.0f, kFormulaBakeSize}));
  EXPECT_EQ(families_->sizes(FontFamily::Bold), (std::vector<float>{22.0f}));
  EXPECT_EQ(families_->sizes(FontFamily::Math), (std::vector<float>{kFormulaBakeSize}));
  // The first size the shell lists is the atlas's first font, ImGui's default.
  EXPECT_EQ(atlas_->Fonts[0], families_->font(FontFamily::Proportional, 14.5f));
  EXPECT_EQ(families_->font(FontFamily::Proportional, 13.0f), families_->font(FontFamily::Proportional, 12.0f));
}

// A glyph missing from the first face of a family comes from the next face
// that has it: ℝ is not in Serif Italic but is in Serif; ∮ is only in Sans.
TEST_F(Fonts, MissingGlyphsFallBackInListOrder) {
  const Face serif_it("serif-it"), serif("serif"), sans("sans");
  ASSERT_FALSE(serif_it.has(U'ℝ'));
  ASSERT_TRUE(serif.has(U'ℝ'));
  ASSERT_FALSE(serif_it.has(U'∮'));
  ASSERT_FALSE(serif.has(U'∮'));
  ASSERT_TRUE(sans.has(U'∮'));
  ASSERT_NE(serif.advance(U'ℝ', 1.0f), sans.advance(U'ℝ', 1.0f));  // the faces can be told apart

  const ImFont* math_it = families_->font(FontFamily::MathIt, kFormulaBakeSize);
  const ImFontGlyph* r = math_it->FindGlyphNoFallback(0x211D);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->AdvanceX, serif.advance(U'ℝ', kFormulaBakeSize));
  const ImFontGlyph* oint = math_it->FindGlyphNoFallback(0x222E);
  ASSERT_NE(oint, nullptr);
  EXPECT_FLOAT_EQ(oint->AdvanceX, sans.advance(U'∮', kFormulaBakeSize));
  // The first face wins where it has the glyph.
  EXPECT_FLOAT_EQ(math_it->FindGlyphNoFallback('x')->AdvanceX, serif_it.advance(U'x', kFormulaBakeSize));
}

// Sizes are em sizes: a measured advance is the face's advance × s / unitsPerEm,
// whatever size the font was baked at.
TEST_F(Fonts, AMeasuredAdvanceIsTheFacesAtTheEmSize) {
  const Face serif_it("serif-it"), serif("serif"), sans("sans");
  EXPECT_FLOAT_EQ(families_->lay_out("x", FontFamily::MathIt, 21.0f, 0)->width, serif_it.advance(U'x', 21.0f));
  EXPECT_FLOAT_EQ(families_->lay_out("=", FontFamily::Math, 15.5f, 0)->width, serif.advance(U'=', 15.5f));
  EXPECT_FLOAT_EQ(families_->lay_out("a", FontFamily::Proportional, 19.74f, 0)->width, sans.advance(U'a', 19.74f));
  // A merged face keeps its own scale: ∮ in "math" measures as Sans does.
  EXPECT_FLOAT_EQ(families_->lay_out("∮", FontFamily::Math, 21.0f, 0)->width, sans.advance(U'∮', 21.0f));

  const TextRunHandle run = families_->lay_out("ab", FontFamily::Math, 21.0f, 0xff0000ffu);
  ASSERT_TRUE(run->baseline.has_value());
  EXPECT_GT(*run->baseline, 0.8f * 21.0f);
  EXPECT_LT(*run->baseline, 1.1f * 21.0f);
  EXPECT_EQ(run->colour, 0xff0000ffu);
  EXPECT_FALSE(families_->lay_out("", FontFamily::Math, 21.0f, 0)->baseline.has_value());
}

TEST_F(Fonts, EveryBuiltInCharacterHasAGlyph) {
  // A few that the descriptor and the layout need; each family ends in Sans.
  for (ImWchar c : {0x2211, 0x221A, 0x2016, 0x2032, 0x2033, 0x27E8, 0x27E9, 0x2308, 0x230B, 0x2113, 0x2202, 0x03B8}) {
    for (FontFamily f : {FontFamily::Math, FontFamily::MathIt, FontFamily::MathBf, FontFamily::Proportional}) {
      EXPECT_NE(families_->font(f, kFormulaBakeSize)->FindGlyphNoFallback(c), nullptr)
          << std::hex << c << " in family " << static_cast<int>(f);
    }
  }
}

TEST(InstallFonts, TwiceGivesTheSameFamilies) {
  ImFontAtlas atlas;
  Result<FontFamilies, ErrorText> first = install_fonts(atlas, kShellSizes);
  ASSERT_TRUE(first.has_value());
  const FontFamilies once = first.release_value();
  const float width = once.lay_out("sin θ", FontFamily::Math, 21.0f, 0)->width;
  const int fonts = atlas.Fonts.Size;
  const int configs = atlas.ConfigData.Size;

  Result<FontFamilies, ErrorText> second = install_fonts(atlas, kShellSizes);
  ASSERT_TRUE(second.has_value());
  const FontFamilies twice = second.release_value();
  EXPECT_TRUE(once == twice);
  EXPECT_EQ(atlas.Fonts.Size, fonts);  // rebuilt, not extended
  EXPECT_EQ(atlas.ConfigData.Size, configs);
  EXPECT_EQ(twice.lay_out("sin θ", FontFamily::Math, 21.0f, 0)->width, width);
}

}  // namespace
}  // namespace merido
