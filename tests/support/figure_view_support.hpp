// What the figure tests need of the window to judge a figure as it is seen:
// the scales at which the capability page shows a figure at the window sizes
// of interest (measured on the headless App, not assumed), the page card each
// theme shows it on, and the WCAG contrast ratio of two colours.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/app/pages/capability_header.hpp"
#include "desktop/compute/figure_request.hpp"
#include "desktop/ui/theme.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/app_headless.hpp"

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

}  // namespace merido::figure_view
