// The figure plan of every worked example: each capability's form filled with
// its example, planned as figures-json plans it (the first solve inside the
// plan, /0) and as the window's figure job does (the answer solved first and
// cached, /1). Goal: every plan within a tenth of the planner's 250 ms clock,
// so that the clock never decides what a figure shows. The counters give the
// figures made, the samples the plan took (its work over that of one solve)
// and `as_still_clock`, 1 when the figures equal those of a plan whose clock
// never moves (0 means the clock cut the plan short on this run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/compute/request_runner.hpp"
#include "engine/core/protocol.hpp"
#include "desktop/data/forms.hpp"
#include "engine/base/json.hpp"
#include "engine/core/solve.hpp"
#include "engine/figures/figures.hpp"
#include "engine/runtime/py.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

std::int64_t still_clock() { return 0; }

// The engine request of the worked example of the model's k-th procedure.
std::optional<EngineRequest> example_request(std::size_t k) {
  const EngineModel& model = geometry_model();
  if (k >= model.procedures.size()) return std::nullopt;
  const std::optional<CapabilityForm> form = capability_form(model.procedures[k].key);
  if (!form) return std::nullopt;
  auto parsed = json_parse(engine_request_text(*form));
  if (parsed.is_error()) return std::nullopt;
  return read_engine_request(parsed.value());
}

bool same_figures(const std::vector<Figure>& a, const std::vector<Figure>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Figure& x, const Figure& y) {
    return x.slug == y.slug && x.title == y.title && x.svg == y.svg && x.caption == y.caption;
  });
}

void BM_PlanWorkedExample(benchmark::State& state) {
  const EngineModel& model = geometry_model();
  const std::optional<EngineRequest> request = example_request(static_cast<std::size_t>(state.range(0)));
  if (!request) {
    state.SkipWithError("no worked example");
    return;
  }
  const bool cached = state.range(1) != 0;
  const std::uint64_t start = work_count();
  // The cached answer carries the work its solve took, as the request runner
  // keeps it.
  Answer solved = solve(model, request->key, request->inputs, request->target);
  const std::uint64_t one_solve = std::max<std::uint64_t>(work_count() - start, 1);
  const CachedAnswer answer{std::move(solved), one_solve};
  auto plan = [&](MicrosClock clock) {
    return plan_figures(model, request->key, request->inputs, request->target, std::nullopt, std::nullopt,
                        cached ? &answer : nullptr, clock);
  };
  const std::vector<Figure> still = plan(still_clock);
  bool as_still = true;
  std::size_t figures = 0;
  std::uint64_t work = 0;
  for (auto _ : state) {
    const std::uint64_t before = work_count();
    std::vector<Figure> made = plan(steady_micros);
    work += work_count() - before;
    figures += made.size();
    as_still = as_still && same_figures(made, still);
    benchmark::DoNotOptimize(made);
  }
  state.counters["figures"] = benchmark::Counter(static_cast<double>(figures), benchmark::Counter::kAvgIterations);
  state.counters["samples"] = benchmark::Counter(static_cast<double>(work) / static_cast<double>(one_solve),
                                                 benchmark::Counter::kAvgIterations);
  state.counters["as_still_clock"] = as_still ? 1 : 0;
  state.SetLabel(request->key + (cached ? " cached" : ""));
}
BENCHMARK(BM_PlanWorkedExample)->ArgsProduct({benchmark::CreateDenseRange(0, 75, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
