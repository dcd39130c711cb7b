// The loop of the benchmarks that time whole solves: one request solved again
// and again, and the run marked as an error when the outcome is not the one
// it is timed for.
#pragma once

#include <benchmark/benchmark.h>

#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/solve.hpp"
#include "geometry/model/model.hpp"

namespace merido {

inline void solve_repeatedly(benchmark::State& state, std::string_view key, const std::vector<RequestInput>& inputs,
                             Outcome expected) {
  const EngineModel& model = geometry_model();
  for (auto _ : state) {
    const Answer answer = solve(model, key, inputs, std::nullopt);
    if (answer.outcome != expected) {
      state.SkipWithError(answer.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
}

}  // namespace merido
