// polygon_area at the largest polygon it accepts, end to end through solve:
// binding of the request, the point reader, the validation of 400 vertices
// (79,400 edge pairs with exact segment tests), the area and perimeter, the
// rounding and the check. bench/python/polygons.py times the same procedure in
// CPython on the same vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

// n vertices of the circle of radius 1e6 around the origin, counterclockwise,
// rounded to whole coordinates, as the request text "x y, x y, ...".
std::string ring_text(int n) {
  std::string text;
  for (int k = 0; k < n; ++k) {
    const double t = 2.0 * M_PI * k / n;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%.0f %.0f", k == 0 ? "" : ", ", std::round(1e6 * std::cos(t)),
                  std::round(1e6 * std::sin(t)));
    text += buffer;
  }
  return text;
}

void BM_polygon_area_400_through_solve(benchmark::State& state) {
  const EngineModel& model = geometry_model();
  const std::vector<RequestInput> inputs = {{"points", InputValue{ring_text(400)}}};
  for (auto _ : state) {
    Answer answer = solve(model, "polygon_area", inputs, std::nullopt);
    if (answer.outcome != Outcome::Solved) state.SkipWithError("polygon_area did not solve");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_polygon_area_400_through_solve)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
