// Rasterising one figure: the sweep plot of circle_measures at scale 2 (1040 x
// 680), through svg_to_image (rewrite, parse, render, unpremultiply), beside
// its parts: the text rewrite alone and the unpremultiply of a raster of that
// size. Goal: svg_to_image under 20 ms in Release.
#include <benchmark/benchmark.h>

#include <vector>

#include "desktop/compute/figure_raster.hpp"
#include "engine/figures/figures.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

const std::string& sweep_plot() {
  static const std::string svg = [] {
    const std::vector<Figure> figures =
        plan_figures(geometry_model(), "circle_measures", {{"radius", InputValue{std::string("3")}}}, std::nullopt,
                     std::nullopt, std::nullopt, nullptr);
    return figures.empty() ? std::string() : figures.front().svg;
  }();
  return svg;
}

void BM_SvgToImageSweepPlot(benchmark::State& state) {
  const std::string& svg = sweep_plot();
  const bool dark = state.range(0) != 0;
  svg_to_image(svg, dark, 2.0f);  // the font configuration, once
  for (auto _ : state) benchmark::DoNotOptimize(svg_to_image(svg, dark, 2.0f));
  state.SetLabel(dark ? "dark" : "light");
}
BENCHMARK(BM_SvgToImageSweepPlot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PrepareSweepPlot(benchmark::State& state) {
  const std::string& svg = sweep_plot();
  for (auto _ : state) benchmark::DoNotOptimize(prepare_figure_svg(svg, true));
}
BENCHMARK(BM_PrepareSweepPlot)->Unit(benchmark::kMicrosecond);

void BM_UnpremultiplyFigureRaster(benchmark::State& state) {
  const std::uint32_t width = 1040, height = 680;
  std::vector<unsigned char> data(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37);
  for (auto _ : state) {
    benchmark::DoNotOptimize(unpremultiplied_rgba(data.data(), static_cast<int>(width * 4), width, height));
  }
}
BENCHMARK(BM_UnpremultiplyFigureRaster)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
