// The figure documents against the bare writing of their numbers: a line
// chart of 41 samples (the planner's first sweep) and a grid of 40 x 40 cells
// built into whole documents, beside the same count of coordinates written
// with snprintf("%.1f") into one string. Goal: a document costs at most three
// times the bare writing of its coordinates (the rest is ticks, escaping and
// the style sheet).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/figures/figure_kinds.hpp"

namespace merido {
namespace {

std::vector<PlotPoint> sweep_points() {
  std::vector<PlotPoint> points;
  for (int i = 0; i < 41; ++i) points.push_back(std::make_pair(0.5 + i * 0.1, std::sin(0.5 + i * 0.1) * 12.5));
  return points;
}

std::vector<std::vector<double>> grid_values() {
  std::vector<std::vector<double>> rows(40, std::vector<double>(40));
  for (int r = 0; r < 40; ++r) {
    for (int c = 0; c < 40; ++c) rows[r][c] = std::cos(r * 0.3) * (c - 20.0);
  }
  return rows;
}

// Numbers the body writes with one or two decimals: ticks and grid lines
// (about 40), two per point for the path and two per dot, the user's point.
constexpr int kLineNumbers = 40 + 41 * 2 + 41 * 2 + 4;
// Four per cell (x, y, width, height), one opacity, and the label positions.
constexpr int kCellNumbers = 1600 * 5 + 80;

void BM_LineChartDocument(benchmark::State& state) {
  const std::vector<ChartSeries> series = {ChartSeries{"angle", sweep_points()}};
  for (auto _ : state) {
    std::vector<Figure> figures;
    push_figure(" Your inputs: a = 1.", "bench", figures,
                FigureDraft{"Angle against side", series_chart_body(series, {}, "Side", 0.5, 4.5, "Angle",
                                                                    std::make_pair(2.0, 11.3), "your side",
                                                                    "angle = 11.3", true, false),
                            "caption"});
    benchmark::DoNotOptimize(figures);
  }
}
BENCHMARK(BM_LineChartDocument);

void BM_MatrixCellsDocument(benchmark::State& state) {
  const auto rows = grid_values();
  for (auto _ : state) {
    std::vector<Figure> figures;
    push_figure("", "bench", figures, FigureDraft{"Cells", matrix_cells_body(rows, {}, {}, "m"), "caption"});
    benchmark::DoNotOptimize(figures);
  }
}
BENCHMARK(BM_MatrixCellsDocument);

void bare_numbers(benchmark::State& state, int count) {
  for (auto _ : state) {
    std::string out;
    char buf[32];
    for (int i = 0; i < count; ++i) {
      const int n = std::snprintf(buf, sizeof buf, "%.1f", 96.0 + i * 0.37);
      out.append(buf, static_cast<std::size_t>(n));
      out += ' ';
    }
    benchmark::DoNotOptimize(out);
  }
}

void BM_LineChartBareNumbers(benchmark::State& state) { bare_numbers(state, kLineNumbers); }
BENCHMARK(BM_LineChartBareNumbers);

void BM_MatrixCellsBareNumbers(benchmark::State& state) { bare_numbers(state, kCellNumbers); }
BENCHMARK(BM_MatrixCellsBareNumbers);

}  // namespace
}  // namespace merido
