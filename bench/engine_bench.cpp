// solve on small fixture procedures, per request: the binding, conditions and
// answer building that every request pays for, without a real procedure.
#include <benchmark/benchmark.h>

#include "engine/core/protocol.hpp"
#include "engine/core/solve.hpp"

namespace merido {
namespace {

// The pack has two kinds whose eight-entry dimensions differ only in the second entry, and two
// procedures. "native" has a vector input and no expression, so its outputs come from the
// dispatcher. "formula" computes area as w * h and has a w > 0 condition and one equation, so the
// requests on it also meet the checks.
constexpr std::string_view kPack = R"({
  "kinds": {"number": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"},
            "length": {"dim": ["0","1","0","0","0","0","0","0"], "unit": "m"}},
  "relations": [],
  "procedures": [
    {"key": "native", "name": "Native", "primary": "area", "native": true,
     "inputs": [{"symbol": "points", "kind": "number", "meaning": "points", "type": "vector"},
                {"symbol": "k", "kind": "number", "meaning": "scale"}],
     "outputs": [{"symbol": "area", "kind": "number", "meaning": "the area"}]},
    {"key": "formula", "name": "Formula", "primary": "area",
     "inputs": [{"symbol": "w", "kind": "length", "meaning": "width"},
                {"symbol": "h", "kind": "length", "meaning": "height"}],
     "outputs": [{"symbol": "area", "kind": "number", "meaning": "the area",
                  "expr": {"*": [{"s": "w"}, {"s": "h"}]}}],
     "conditions": [{"text": "w > 0", "diff": {"s": "w"}, "op": ">"}],
     "equations": [{"lhs": {"s": "area"}, "rhs": {"*": [{"s": "w"}, {"s": "h"}]}}]}
  ]
})";

// Ignores the key and the inputs and always reports area 4, so the native benchmark times the
// binding and the answer without the cost of a real procedure.
ProcedureResult constant_dispatch(std::string_view, const ProcedureInputs&) {
  return ProcedureComputed{{ProcedureOutput{"area", JsonValue::number_from_i64(4)}}, 0.0};
}

// Built once before each timing loop. The pack is a constant, and release_value takes the model
// out of the load result without checking it.
EngineModel bench_model() {
  EngineModel model = load_model_pack(kPack).release_value();
  model.dispatcher = constant_dispatch;
  return model;
}

// Eight numbers for the vector input, four x y pairs, and a decimal scale.
void BM_SolveNativeFixture(benchmark::State& state) {
  const EngineModel model = bench_model();
  const std::vector<RequestInput> inputs = {{"points", InputValue{std::string("0 0 4 0 4 3 0 3")}},
                                            {"k", InputValue{std::string("2.5")}}};
  for (auto _ : state) benchmark::DoNotOptimize(solve(model, "native", inputs, std::nullopt));
}
BENCHMARK(BM_SolveNativeFixture);

// The texts carry units ("m" and "cm") for the length kind, so binding has to read a unit out of
// each one.
void BM_SolveFormulaFixture(benchmark::State& state) {
  const EngineModel model = bench_model();
  const std::vector<RequestInput> inputs = {{"w", InputValue{std::string("3 m")}},
                                            {"h", InputValue{std::string("40 cm")}}};
  for (auto _ : state) benchmark::DoNotOptimize(solve(model, "formula", inputs, std::nullopt));
}
BENCHMARK(BM_SolveFormulaFixture);

// The request text read, solved and the reply written, as solve-json does.
void BM_RequestTextToReply(benchmark::State& state) {
  // The same formula request as above, written as JSON with a null target. Its time adds the
  // reading of the request text and the writing of the reply to the cost of the solve.
  const EngineModel model = bench_model();
  const std::string request = R"({"key":"formula","inputs":{"w":"3 m","h":"40 cm"},"target":null})";
  for (auto _ : state) benchmark::DoNotOptimize(answer_request_text(model, request));
}
BENCHMARK(BM_RequestTextToReply);

}  // namespace
}  // namespace merido
