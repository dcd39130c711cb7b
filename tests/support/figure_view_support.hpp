// What the figure tests need of the window to judge a figure as it is seen:
// the scales at which the capability page shows a figure at the window sizes
// of interest (measured on the headless App, not assumed), the page card each
// theme shows it on, the colour of a cell as the raster shows it, and the WCAG
// contrast ratio of two colours.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/app/pages/capability_header.hpp"
#include "desktop/compute/figure_raster.hpp"
#include "desktop/compute/figure_request.hpp"
#include "desktop/ui/theme.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/app_headless.hpp"
#include "tests/support/svg_support.hpp"

namespace merido::figure_view {

struct ShownScale {
  int window_width = 0;
  double scale = 0.0;  // screen pixels per unit of the 520 x 340 figure
};

// The figure's scale on screen at the smallest window (one column of
// figures), at 1280 x 800 (one column, the widest figure) and at 1920 x 1080
// (two columns): a figure card's inner width through `figure_size`.
inline const std::vector<ShownScale>& shown_scales() {
  static const std::vector<ShownScale> scales = [] {
    std::vector<ShownScale> out;
    app_test::HeadlessApp h(app_test::HeadlessApp::Args{std::string("geometry/convex_hull"), std::nullopt, std::nullopt});
    CapabilityPage* page = capability_page(*h.app);
    if (page == nullptr) return out;
    AnswerView view;
    view.outcome = Outcome::Solved;
    view.solved = true;
    page->answer = view;
    const char* request = R"({"key":"convex_hull","inputs":{"points":"0 0, 4 0, 4 4, 0 4, 1 1"},"target":null})";
    page->figures = shown_figures(h.ui, figure_images(&geometry_model, request, false, 2.0f));
    for (const ImVec2 size : {ImVec2(760.0f, 520.0f), ImVec2(1280.0f, 800.0f), ImVec2(1920.0f, 1080.0f)}) {
      ImGui::GetIO().DisplaySize = size;
      h.frame();
      h.frame();
      const KitText* card = h.recorder.find("figure_card", KitTextKind::Card);
      if (card == nullptr) continue;
      const float inner = card->max.x - card->min.x - 32.0f;
      out.push_back({static_cast<int>(size.x), figure_size(inner, 1040, 680).x / 520.0});
    }
    return out;
  }();
  return scales;
}

struct Colour {
  double r = 0.0, g = 0.0, b = 0.0;  // 0 to 1
};

inline Colour hex_colour(const std::string& hex) {
  auto byte = [&hex](std::size_t at) { return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0; };
  return {byte(1), byte(3), byte(5)};
}

inline Colour card_colour(bool dark) {
  const Rgba card = palette(dark).card;
  return {card.r / 255.0, card.g / 255.0, card.b / 255.0};
}

// The contrast ratio of two opaque colours, as WCAG defines it.
inline double contrast(Colour a, Colour b) {
  auto luminance = [](Colour c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a user sees over most of a cell's inside (its value covers the
// rest): the most frequent pixel within the rect, a pixel in from its edges,
// laid over the theme's card.
inline Colour cell_colour(const FigureRaster& raster, const svg_test::Element& rect, double scale, bool dark) {
  const double x = rect.num("x"), y = rect.num("y"), w = rect.num("width"), h = rect.num("height");
  const auto first = [scale](double at) { return static_cast<std::uint32_t>(std::ceil(at * scale)) + 1; };
  const auto last = [scale](double at) { return static_cast<std::uint32_t>(std::floor(at * scale)) - 1; };
  std::map<std::uint32_t, int> counts;
  for (std::uint32_t py = first(y); py < last(y + h) && py < raster.height; ++py) {
    for (std::uint32_t px = first(x); px < last(x + w) && px < raster.width; ++px) {
      const std::uint8_t* p = raster.pixels.data() + (std::size_t{py} * raster.width + px) * 4;
      ++counts[std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]];
    }
  }
  if (counts.empty()) return {-1.0, -1.0, -1.0};
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  const double alpha = (most & 0xFF) / 255.0;
  const Colour card = card_colour(dark);
  const auto mix = [alpha](std::uint32_t c, double under) { return c / 255.0 * alpha + under * (1.0 - alpha); };
  return {mix(most >> 24, card.r), mix(most >> 16 & 0xFF, card.g), mix(most >> 8 & 0xFF, card.b)};
}

// Every value of class `value_class` that a figure writes on a cell (right
// after the cell's rect, in the colour of its own style) against its cell as
// each window's figure shows it in each theme: the value's colour is the one
// of the two text colours (the palette's darkest and lightest) that reads
// better there, at 4.5:1 or more. The number of values measured, at 3 sizes
// in 2 themes.
inline std::size_t expect_values_read_on_cells(const std::string& svg, const std::string& what,
                                               const std::string& value_class) {
  const Colour candidates[] = {hex_colour("#121117"), hex_colour("#ffffff")};
  std::size_t measured = 0;
  for (const ShownScale& shown : shown_scales()) {
    for (const bool dark : {false, true}) {
      const std::optional<FigureRaster> raster = svg_to_image(svg, dark, static_cast<float>(shown.scale));
      EXPECT_TRUE(raster.has_value()) << what;
      if (!raster) continue;
      const auto all = svg_test::elements(prepare_figure_svg(svg, dark));
      for (std::size_t i = 1; i < all.size(); ++i) {
        if (all[i].tag != "text" || all[i].attr("class") != value_class) continue;
        const std::string style = all[i].attr("style");
        if (all[i - 1].tag != "rect") continue;  // a header or a label
        const svg_test::Element& rect = all[i - 1];
        EXPECT_TRUE(style.starts_with("fill:#")) << what << ": '" << all[i].content << "' " << style;
        if (!style.starts_with("fill:#")) continue;
        const Colour cell = cell_colour(*raster, rect, shown.scale, dark);
        EXPECT_GE(cell.r, 0.0) << what << ": no pixel inside the cell of " << all[i].content;
        const double ratio = contrast(hex_colour(style.substr(5)), cell);
        const double best = std::max(contrast(candidates[0], cell), contrast(candidates[1], cell));
        EXPECT_GE(ratio, 4.5) << what << ": '" << all[i].content << "' on " << rect.attr("class") << " "
                              << rect.attr("fill-opacity") << (dark ? " dark" : " light") << " at "
                              << shown.window_width;
        EXPECT_GE(ratio, best - 1e-9) << what << ": '" << all[i].content << "'" << (dark ? " dark" : " light");
        ++measured;
      }
    }
  }
  return measured;
}

}  // namespace merido::figure_view
