#include "desktop/compute/figure_raster.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "desktop/compute/figure_request.hpp"
#include "engine/figures/figure_kinds.hpp"
#include "engine/figures/figures.hpp"
#include "engine/svg/chart_bodies.hpp"
#include "engine/svg/figure_doc.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/figure_view_support.hpp"
#include "tests/support/svg_support.hpp"

namespace merido {
namespace {

TEST(SvgNumbers, NumberTextHasAtMostTwoDecimals) {
  // Expected: "{:.2}" of the exact double, then zeros and point stripped.
  const struct {
    double x;
    const char* text;
  } cases[] = {{100000, "100000"}, {12.5, "12.5"}, {0, "0"},      {-0.001, "-0"},   {-100000, "-100000"},
               {3.10, "3.1"},      {0.125, "0.12"}, {1.005, "1"}, {2.675, "2.67"},  {99999.999, "100000"},
               {-4000, "-4000"},   {4520, "4520"}};
  for (const auto& c : cases) EXPECT_EQ(svg_number_text(c.x), c.text) << c.x;
}

TEST(SvgNumbers, CleaningClampsLargeAndZeroesInfiniteNumbers) {
  const struct {
    const char *value, *cleaned;
  } cases[] = {
      {"520", "520"},
      {"250000.5", "100000"},
      {"-250000", "-100000"},
      {"-1e400", "0"},               // infinite when read
      {"1e400", "0"},
      {"1e6e7", "1e6e7"},            // not a number: as it is
      {"1e5", "1e5"},                // exactly the limit: as written
      {"1.5e5", "100000"},
      {"100000.4", "100000"},
      {"0,0 200000,5", "0,0 100000,5"},
      {"3+4", "3+4"},                // a sign inside a token ends it and is written
      {"1e+6 2E-3", "100000 2E-3"},  // a sign after an exponent letter joins the token
      {"abc", "abc"},
      {"e5", "e5"},                  // an exponent letter never starts a token
      {"-", "-"},
      {"12px", "12px"},
      {"translate(300000,2)", "translate(100000,2)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_svg_number(c.value), c.cleaned) << c.value;
}

TEST(SvgNumbers, PathDataIsClippedToTheWindowAroundTheViewBox) {
  const struct {
    const char *value, *clipped;
  } cases[] = {
      {"M0,0 L10,10", "M0,0 L10,10"},                 // small: as it is
      {"M0,0 L3000,-3000", "M0,0 L3000,-3000"},       // at the limit: as it is
      {"M0,0 L5000,0", "M0,0 L4520,0"},
      {"M-5000,0 L5000,0", "M-4000,0 L4520,0"},
      {"M5000,5000 L6000,6000", "M0,0"},              // entirely outside
      {"M0,0 L5000,0 L5000,100 L0,100", "M0,0 L4520,0 M4520,100 L0,100"},  // leaves and comes back
      {"M0,0 5000,0", "M0,0 L4520,0"},                // later pairs of a moveto are lines
      {"M0-5000 L0,5000", "M0,-4000 L0,4340"},        // a minus sign starts a number
      {"M0,0 L5e3,0", "M0,0 L4520,0"},
      {"L5000,0 L0,0", "M4520,0 L0,0"},               // no point before: the first pair is a move
      {"M0,0 L4000,0 M9000,0 L100,0", "M0,0 L4000,0 M4520,0 L100,0"},
      {"M0.5,0.25 L5000.5,0.25", "M0.5,0.25 L4520,0.25"},
      // Not absolute moveto and lineto data: cleaned number by number.
      {"m0,0 l5000,0", "m0,0 l5000,0"},
      {"M0,0 l250000,0", "M0,0 l100000,0"},
      {"M0,0 C1,1 2,2 300000,3", "M0,0 C1,1 2,2 100000,3"},
      {"M0,0 L5000", "M0,0 L5000"},                   // an odd count
      {"5000,0 L1,1", "5000,0 L1,1"},                 // a number before any command
      {"M0,0 L1e400,0", "M0,0 L0,0"},                 // an infinite coordinate
      {"M0,0 Lx,0", "M0,0 Lx,0"},
  };
  for (const auto& c : cases) EXPECT_EQ(clip_path_data(c.value), c.clipped) << c.value;
}

TEST(SvgRewrite, OnlyWholeGeometricAttributesAfterABlank) {
  const struct {
    const char *svg, *rewritten;
  } cases[] = {
      {R"(<rect x="250000.5" y="-1e400" width="520"/>)", R"(<rect x="100000" y="0" width="520"/>)"},
      {R"(x="250000" y="250000")", R"(x="250000" y="100000")"},  // at the very start: not rewritten
      {R"(<line stroke-width="250000" font-size="300000" x1="300000"/>)",
       R"(<line stroke-width="250000" font-size="300000" x1="100000"/>)"},
      {R"(<polyline points="0,0 200000,5"/>)", R"(<polyline points="0,0 100000,5"/>)"},
      {R"(<path d="M0,0 L5000,0" class="a"/>)", R"(<path d="M0,0 L4520,0" class="a"/>)"},
      {"<circle\tr=\"200000\"/>", "<circle\tr=\"100000\"/>"},
      {R"(<g data-x="300000" xx="300000" cx="300000"/>)", R"(<g data-x="300000" xx="300000" cx="100000"/>)"},
      {R"(<rect x="300000)", R"(<rect x="300000)"},  // no closing quote: the rest as it is
      {R"(<a title="x=" y="300000"/>)", R"(<a title="x=" y="100000"/>)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare_figure_svg(c.svg, false), c.rewritten) << c.svg;
}

TEST(SvgRewrite, TheDarkThemeSwapsThreeGreys) {
  const std::string svg = "a{fill:#85828f}b{fill:#7f7c8a}c{stroke:#8a8794}d{fill:#8a879455}e{fill:#e0306f}";
  EXPECT_EQ(prepare_figure_svg(svg, true),
            "a{fill:#b4b1bf}b{fill:#b9b6c4}c{stroke:#a19eac}d{fill:#a19eac55}e{fill:#e0306f}");
  EXPECT_EQ(prepare_figure_svg(svg, false), svg);
  // And the text colours of values inside bars and on grid cells.
  EXPECT_EQ(prepare_figure_svg("fill:#1d1b26 fill:#121117", true), "fill:#e8e6ef fill:#ffffff");
}

TEST(SvgRewrite, RunsOfUnderscoresAreStrokedInTheirTextsColour) {
  // The stroke adds what the face's bar lacks of 1.5 units, rounded up to
  // the hundredth: mono at 14 draws it 14 x 80 / 2048 = 0.55 high, the
  // proportional face at 13 draws 0.9, the bold one at 15 1.39. The class's
  // size wins over the attribute; an inline fill over the class's.
  const std::string sheet =
      "<style>.a{fill:#85828f;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:14px}"
      ".b,.c{fill:#7f7c8a;font-size:13px}.c{font-size:15px;font-weight:600}.d{font-family:monospace}</style>";
  const struct {
    const char *text, *drawn;
  } cases[] = {
      {R"(<text class="a" x="1" font-size="30">n__a_b</text>)",
       R"(<text class="a" x="1" font-size="30">n<tspan style="stroke:#85828f;stroke-width:0.96">__</tspan>a)"
       R"(<tspan style="stroke:#85828f;stroke-width:0.96">_</tspan>b</text>)"},
      {R"(<text class="b">_</text>)", R"(<text class="b"><tspan style="stroke:#7f7c8a;stroke-width:0.61">_</tspan></text>)"},
      {R"(<text class="c">a_</text>)", R"(<text class="c">a<tspan style="stroke:#7f7c8a;stroke-width:0.11">_</tspan></text>)"},
      {R"(<text class="d" font-size="13" style="fill:#121117">-_</text>)",
       R"(<text class="d" font-size="13" style="fill:#121117">-<tspan style="stroke:#121117;stroke-width:1">_</tspan></text>)"},
      {R"(<text class="b">no bar</text>)", R"(<text class="b">no bar</text>)"},
      {R"(<text class="b" font-size="40">a_b</text>)",
       R"(<text class="b" font-size="40">a<tspan style="stroke:#7f7c8a;stroke-width:0.61">_</tspan>b</text>)"},
      // Large enough to draw the bar 1.5 high itself; no colour to stroke with.
      {R"(<text style="fill:#000;font-size:22px" font-size="22">a_b</text>)", R"(<text style="fill:#000;font-size:22px" font-size="22">a_b</text>)"},
      {R"(<text x="1">a_b</text>)", R"(<text x="1">a_b</text>)"},
      {R"(<title>a_b</title><rect id="a_b"/>)", R"(<title>a_b</title><rect id="a_b"/>)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prepare_figure_svg(sheet + c.text, false), sheet + c.drawn) << c.text;
  }
  // The dark theme's colour.
  EXPECT_NE(prepare_figure_svg(sheet + R"(<text class="a">a_b</text>)", true).find("stroke:#b4b1bf;"), std::string::npos);
}

TEST(RasterSize, RoundedUpAndCapped) {
  const struct {
    double w, h;
    float scale;
    std::uint32_t pw, ph;
  } cases[] = {
      {520, 340, 2.0f, 1040, 680}, {520, 340, 1.0f, 520, 340},   {10000, 340, 2.0f, 4096, 680},
      {520.2, 340, 1.0f, 521, 340}, {0, 0, 2.0f, 1, 1},          {-5, 340, 1.0f, 1, 340},
      {NAN, 340, 1.0f, 1, 340},     {520, 340, NAN, 1, 1},       {1e300, 1e300, 1.0f, 4096, 4096},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raster_size(c.w, c.h, c.scale), std::make_pair(c.pw, c.ph)) << c.w << " x " << c.h << " at " << c.scale;
  }
}

// One premultiplied ARGB32 word in memory, as cairo keeps it.
void put_word(std::vector<unsigned char>& data, std::size_t at, std::uint8_t a, std::uint8_t r, std::uint8_t g,
              std::uint8_t b) {
  const std::uint32_t word = (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
  std::memcpy(data.data() + at, &word, 4);
}

TEST(Unpremultiply, ExactFormulaPerAlpha) {
  // Expected: min(255, c / (a / 255) + 0.5) truncated, worked by hand.
  const struct {
    std::uint8_t a, r, g, b;
    std::uint8_t out[4];
  } cases[] = {
      {0, 0, 0, 0, {0, 0, 0, 0}},
      {0, 9, 9, 9, {0, 0, 0, 0}},            // fully transparent
      {1, 1, 0, 1, {255, 0, 255, 1}},
      {153, 100, 153, 51, {167, 255, 85, 153}},
      {153, 0, 30, 60, {0, 50, 100, 153}},
      {255, 12, 34, 56, {12, 34, 56, 255}},  // opaque: unchanged
      {128, 64, 127, 128, {128, 253, 255, 128}},
  };
  // Two pixels a row and a padded stride, so that rows are found by stride.
  const std::uint32_t width = 2;
  const int stride = 12;
  std::vector<unsigned char> data(stride * std::size(cases), 0xEE);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    put_word(data, i * stride, cases[i].a, cases[i].r, cases[i].g, cases[i].b);
    put_word(data, i * stride + 4, 255, 1, 2, 3);
  }
  const std::vector<std::uint8_t> rgba =
      unpremultiplied_rgba(data.data(), stride, width, static_cast<std::uint32_t>(std::size(cases)));
  ASSERT_EQ(rgba.size(), std::size(cases) * width * 4);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::uint8_t* px = rgba.data() + i * width * 4;
    SCOPED_TRACE(testing::Message() << "alpha " << int{cases[i].a} << " rgb " << int{cases[i].r} << ","
                                    << int{cases[i].g} << "," << int{cases[i].b});
    EXPECT_EQ(std::vector<std::uint8_t>(px, px + 4), std::vector<std::uint8_t>(cases[i].out, cases[i].out + 4));
    EXPECT_EQ(std::vector<std::uint8_t>(px + 4, px + 8), (std::vector<std::uint8_t>{1, 2, 3, 255}));
  }
}

TEST(Unpremultiply, EveryAlphaAndColourPair) {
  // One row per alpha, one pixel per colour value in all three channels;
  // expected by the formula in doubles, written out here.
  std::vector<unsigned char> data(256 * 256 * 4);
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) put_word(data, (a * 256 + c) * 4, a, c, c, c);
  }
  const std::vector<std::uint8_t> rgba = unpremultiplied_rgba(data.data(), 256 * 4, 256, 256);
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      std::uint8_t want = static_cast<std::uint8_t>(c);
      if (a == 0) {
        want = 0;
      } else if (a != 255) {
        want = static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, c / (a / 255.0) + 0.5)));
      }
      const std::uint8_t* px = rgba.data() + (a * 256 + c) * 4;
      ASSERT_EQ(px[0], want) << "alpha " << a << " colour " << c;
      ASSERT_EQ(px[1], want) << "alpha " << a << " colour " << c;
      ASSERT_EQ(px[2], want) << "alpha " << a << " colour " << c;
      ASSERT_EQ(px[3], a);
    }
  }
}

std::string document(int width, int height, std::string_view body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(width) + " " +
         std::to_string(height) + "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\">" + std::string(body) + "</svg>";
}

// The RGBA bytes of one pixel.
std::vector<std::uint8_t> pixel(const FigureRaster& raster, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = raster.pixels.data() + (static_cast<std::size_t>(y) * raster.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(SvgToImage, SizesFollowTheDocumentAndTheScale) {
  const std::string figure = document(520, 340, R"(<rect x="0" y="0" width="520" height="340" fill="#ffffff"/>)");
  const struct {
    std::string svg;
    float scale;
    std::uint32_t w, h;
  } cases[] = {
      {figure, 2.0f, 1040, 680},
      {figure, 1.0f, 520, 340},
      {document(10000, 340, ""), 2.0f, 4096, 680},
  };
  for (const auto& c : cases) {
    const std::optional<FigureRaster> raster = svg_to_image(c.svg, false, c.scale);
    ASSERT_TRUE(raster.has_value()) << c.svg;
    EXPECT_EQ(raster->width, c.w);
    EXPECT_EQ(raster->height, c.h);
    EXPECT_EQ(raster->pixels.size(), std::size_t{c.w} * c.h * 4);
  }
  const std::optional<FigureRaster> white = svg_to_image(figure, false, 2.0f);
  ASSERT_TRUE(white.has_value());
  EXPECT_EQ(pixel(*white, 1039, 679), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST(SvgToImage, TextThatIsNoDocumentGivesNoRaster) {
  for (const char* svg : {"", "<svg", "not a document", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect></svg>",
                          "<html/>"}) {
    EXPECT_FALSE(svg_to_image(svg, false, 2.0f).has_value()) << svg;
  }
}

TEST(SvgToImage, DarkGreysAndUnmultipliedTransparency) {
  const std::string svg = document(
      40, 20, R"(<rect x="0" y="0" width="20" height="20" fill="#8a8794"/><rect x="20" y="0" width="20" height="20" fill="#e0306f" fill-opacity="0.6"/>)");
  const std::optional<FigureRaster> light = svg_to_image(svg, false, 1.0f);
  const std::optional<FigureRaster> dark = svg_to_image(svg, true, 1.0f);
  ASSERT_TRUE(light && dark);
  EXPECT_EQ(pixel(*light, 10, 10), (std::vector<std::uint8_t>{0x8a, 0x87, 0x94, 255}));
  EXPECT_EQ(pixel(*dark, 10, 10), (std::vector<std::uint8_t>{0xa1, 0x9e, 0xac, 255}));
  // A translucent fill comes back with its own colour, not darkened by its
  // alpha (cairo rounds 0.6 to alpha 153).
  const std::vector<std::uint8_t> translucent = pixel(*light, 30, 10);
  EXPECT_EQ(translucent[3], 153);
  EXPECT_NEAR(translucent[0], 0xe0, 2);
  EXPECT_NEAR(translucent[1], 0x30, 2);
  EXPECT_NEAR(translucent[2], 0x6f, 2);
  EXPECT_EQ(pixel(*dark, 30, 10), translucent);
}

TEST(SvgToImage, HugeCoordinatesAreDefusedBeforeRendering) {
  const std::string svg = document(
      20, 20, R"(<rect x="-1e400" y="0" width="1e300" height="20" fill="#000000"/><path d="M-1e9,10 L1e9,10" stroke="#000000"/>)");
  const std::optional<FigureRaster> raster = svg_to_image(svg, false, 1.0f);
  ASSERT_TRUE(raster.has_value());
  EXPECT_EQ(pixel(*raster, 10, 5), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

TEST(FigureFonts, OnlyTheThreeBuiltInFaces) {
  std::vector<std::string> families = figure_font_families();
  std::sort(families.begin(), families.end());
  EXPECT_EQ(families, (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans", "DejaVu Sans Mono"}));
  const struct {
    const char *family, *match;
  } cases[] = {
      {"sans-serif", "DejaVu Sans/Book"}, {"serif", "DejaVu Sans/Book"},     {"system-ui", "DejaVu Sans/Book"},
      {"monospace", "DejaVu Sans Mono/Book"}, {"Some Unknown Face", "DejaVu Sans/Book"},
      {"DejaVu Sans", "DejaVu Sans/Book"},
  };
  for (const auto& c : cases) EXPECT_EQ(figure_font_match(c.family), c.match) << c.family;
}

std::optional<FigureRaster> text_in(std::string_view family, std::string_view weight = "normal") {
  return svg_to_image(document(240, 40, "<text x=\"4\" y=\"30\" font-size=\"24\" font-family=\"" +
                                            std::string(family) + "\" font-weight=\"" + std::string(weight) +
                                            "\">Hag 0.5 iW</text>"),
                      false, 1.0f);
}

bool has_ink(const FigureRaster& raster) {
  for (std::size_t i = 3; i < raster.pixels.size(); i += 4) {
    if (raster.pixels[i] != 0) return true;
  }
  return false;
}

TEST(FigureFonts, GenericFamiliesDrawWithTheBuiltInFaces) {
  const std::optional<FigureRaster> sans = text_in("DejaVu Sans");
  const std::optional<FigureRaster> mono = text_in("DejaVu Sans Mono");
  const std::optional<FigureRaster> bold = text_in("DejaVu Sans", "bold");
  ASSERT_TRUE(sans && mono && bold);
  EXPECT_TRUE(has_ink(*sans));
  EXPECT_NE(sans->pixels, mono->pixels);
  EXPECT_NE(sans->pixels, bold->pixels);
  for (const char* family : {"system-ui, sans-serif", "sans-serif", "serif", "Some Unknown Face"}) {
    const std::optional<FigureRaster> drawn = text_in(family);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(drawn->pixels, sans->pixels) << family;
  }
  const std::optional<FigureRaster> monospace = text_in("monospace");
  ASSERT_TRUE(monospace.has_value());
  EXPECT_EQ(monospace->pixels, mono->pixels);
  // The style sheet's semi-bold weight takes the bold face.
  const std::optional<FigureRaster> semibold = text_in("sans-serif", "600");
  ASSERT_TRUE(semibold.has_value());
  EXPECT_EQ(semibold->pixels, bold->pixels);
}

// How high the ink is in column `x` (units) from `top` to `bottom` of a
// raster at `scale`: its alpha summed down the column, in units.
double ink_height(const FigureRaster& raster, double scale, double x, double top, double bottom) {
  const auto px = static_cast<std::uint32_t>(x * scale);
  double sum = 0.0;
  for (auto py = static_cast<std::uint32_t>(std::max(top, 0.0) * scale);
       py < static_cast<std::uint32_t>(bottom * scale) && py < raster.height; ++py) {
    sum += pixel(raster, px, py)[3] / 255.0;
  }
  return sum / scale;
}

TEST(SvgToImage, UnderscoresStandOneAndAHalfUnitsHighInEveryTextClass) {
  // Each class of the style sheet that writes text, in a real document: a
  // run of underscores drawn at scale 2 in both themes is 1.5 units high or
  // more (the faces alone draw 0.51 to 1.39). The bar lies below the
  // baseline, clear of everything else in the column.
  const char* classes[] = {"mdp-t", "mdp-l", "mdp-mt", "mdp-bt", "mdp-lt", "mdp-vt", "mdp-ht"};
  std::string body;
  for (std::size_t i = 0; i < std::size(classes); ++i) {
    body += "<text class=\"" + std::string(classes[i]) + "\" x=\"20\" y=\"" + std::to_string(30 + 40 * i) +
            "\" font-size=\"13\">__________</text>";
  }
  std::vector<Figure> figures;
  push_figure("", "bars", figures, FigureDraft{"Bars", body, ""});
  ASSERT_EQ(figures.size(), 1u);
  for (const bool dark : {false, true}) {
    const std::optional<FigureRaster> raster = svg_to_image(figures[0].svg, dark, 2.0f);
    ASSERT_TRUE(raster.has_value());
    for (std::size_t i = 0; i < std::size(classes); ++i) {
      const double baseline = 30.0 + 40.0 * static_cast<double>(i);
      EXPECT_GE(ink_height(*raster, 2.0, 50.0, baseline - 12.0, baseline + 12.0), 1.5 - 0.02)
          << classes[i] << (dark ? " dark" : " light");
    }
  }
}

TEST(SvgToImage, AnOutputsNameKeepsItsUnderscoreAtTheWindowsFigureSizes) {
  // "n_vertices" stands in the marker text of the hull's figures, in the
  // monospaced face at 15. At the scale of each window's figure its
  // underscore is 1.5 units high, 1.5 pixels or more from the two-column
  // figure of a 1920 window on (0.62 without the stroke).
  const std::vector<FigureImage> figures = figure_images(
      &geometry_model, R"({"key":"convex_hull","inputs":{"points":"0 0, 4 0, 4 4, 0 4, 1 1"},"target":null})", false,
      1.0f);
  ASSERT_FALSE(figures.empty());
  std::size_t seen = 0;
  for (const FigureImage& figure : figures) {
    for (const auto& text : svg_test::elements_of(figure.svg, "text", "mdp-mt")) {
      // The reader collapses runs of blanks, as SVG text does by default.
      std::string drawn;
      for (const char c : text.content) {
        if (c != ' ' || drawn.empty() || drawn.back() != ' ') drawn += c;
      }
      const std::size_t at = drawn.find("n_vertices");
      if (at == std::string::npos) continue;
      ++seen;
      ASSERT_EQ(text.attr("text-anchor"), "");
      const double advance = 1233.0 / 2048.0 * 15.0;
      const double under = text.num("x") + (static_cast<double>(at) + 1.5) * advance;
      for (const figure_view::ShownScale& shown : figure_view::shown_scales()) {
        for (const bool dark : {false, true}) {
          const std::optional<FigureRaster> raster = svg_to_image(figure.svg, dark, static_cast<float>(shown.scale));
          ASSERT_TRUE(raster.has_value());
          const double high = ink_height(*raster, shown.scale, under, text.num("y") + 1.0, text.num("y") + 6.0);
          EXPECT_GE(high, 1.5 - 0.05) << figure.slug << " at " << shown.window_width << (dark ? " dark" : " light");
          if (shown.window_width == 1920) {
            EXPECT_GE(high * shown.scale, 1.5) << "pixels";
          }
        }
      }
    }
  }
  EXPECT_EQ(seen, figures.size());
}

TEST(SvgToImage, ValuesOfEveryKindOfGridReadOnTheirCells) {
  // The grids besides the hull's: a table of numbers of both signs with
  // empty cells, a truth table and a Karnaugh map (true cells pink, false
  // ones grey), each measured at every window's figure size in both themes.
  std::vector<TruthCell> truth;
  for (int r = 0; r < 8; ++r) truth.push_back(TruthCell{r != 5, static_cast<double>(r % 2)});
  std::vector<TruthCell> map(16, TruthCell{true, 0.0});
  for (std::size_t i = 0; i < map.size(); i += 3) map[i].value = 1.0;
  const std::pair<const char*, std::string> grids[] = {
      {"cells", matrix_cells_body({{1, -2, 3.14159}, {0, NAN, -6}, {7, 8, 9}, {-0.5, 12, -1e-3}}, {"a", "b", "c", "d"},
                                  {"x", "y", "z"}, "")},
      {"truth table", truth_rows_body({"a", "b", "c"}, {TruthColumn{"a and b", truth}}, true, 2, "")},
      {"Karnaugh map", karnaugh_body({"a", "b", "c", "d"}, map, true, 3, "")},
  };
  const std::size_t values[] = {11, 7, 16};
  for (std::size_t g = 0; g < std::size(grids); ++g) {
    std::vector<Figure> figures;
    push_figure("", "grid", figures, FigureDraft{grids[g].first, grids[g].second, ""});
    ASSERT_EQ(figures.size(), 1u);
    const std::string value_class = g == 0 ? "mdp-ht" : "mdp-bt";
    EXPECT_EQ(figure_view::expect_values_read_on_cells(figures[0].svg, grids[g].first, value_class), values[g] * 3 * 2)
        << grids[g].first;
  }
}

TEST(SvgToImage, FourThreadsGiveEqualPixels) {
  const std::vector<Figure> figures =
      plan_figures(geometry_model(), "circle_measures", {{"radius", InputValue{std::string("3")}}}, std::nullopt,
                   std::nullopt, std::nullopt, nullptr);
  ASSERT_FALSE(figures.empty());
  const std::string svg = figures.front().svg;
  const std::optional<FigureRaster> alone = svg_to_image(svg, false, 2.0f);
  ASSERT_TRUE(alone.has_value());
  EXPECT_TRUE(has_ink(*alone));
  std::vector<std::optional<FigureRaster>> drawn(4);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      threads.emplace_back([&drawn, &svg, i] { drawn[i] = svg_to_image(svg, false, 2.0f); });
    }
  }
  for (const std::optional<FigureRaster>& raster : drawn) {
    ASSERT_TRUE(raster.has_value());
    EXPECT_EQ(raster->width, 1040u);
    EXPECT_EQ(raster->pixels, alone->pixels);
  }
}

class RecordingMaker final : public TextureMaker {
 public:
  struct Call {
    std::string name;
    std::uint32_t width;
    TextureOptions options;
  };
  std::vector<Call> calls;
  std::optional<TextureHandle> load(std::string_view name, const FigureRaster& raster,
                                    const TextureOptions& options) override {
    calls.push_back({std::string(name), raster.width, options});
    return 100 + calls.size();
  }
};

TEST(FigureTextures, OnePerRasterNamedAfterTheSlug) {
  auto raster = std::make_shared<const FigureRaster>(FigureRaster{{0, 0, 0, 0}, 1, 1});
  std::vector<FigureImage> images{
      {"circle-measures-live-1", "A", "a", "<svg/>", raster},
      {"circle-measures-live-2", "B", "b", "<svg/>", nullptr},
      {"circle-measures-live-3", "C", "c", "<svg/>", raster},
  };
  RecordingMaker maker;
  const std::vector<FigureTexture> textures = figure_textures(maker, images);
  ASSERT_EQ(textures.size(), 3u);
  EXPECT_EQ(textures[0].texture, 101u);
  EXPECT_FALSE(textures[1].texture.has_value());
  EXPECT_EQ(textures[2].texture, 102u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(textures[i].image.slug, images[i].slug);
  ASSERT_EQ(maker.calls.size(), 2u);
  EXPECT_EQ(maker.calls[0].name, "fig-circle-measures-live-1");
  EXPECT_EQ(maker.calls[1].name, "fig-circle-measures-live-3");
  EXPECT_TRUE(maker.calls[0].options.linear_filter);
  EXPECT_TRUE(maker.calls[0].options.clamp_edges);
  EXPECT_FALSE(maker.calls[0].options.mipmaps);
}

}  // namespace
}  // namespace merido
