// The figure fixture that the figure tests and the svg-fixture tool share: a
// fixture model whose dispatcher counts its calls, burns a chosen number of
// the runtime's work units and computes its outputs with a function the caller
// sets; a clock moved by hand; short builders of request inputs and declared
// inputs; and a sample budget that allows an exact number of samples.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/pack.hpp"
#include "engine/core/solve.hpp"
#include "engine/figures/figures.hpp"
#include "engine/figures/plan_context.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/figures/sweep_candidates.hpp"
#include "engine/runtime/py.hpp"
#include "engine/runtime/pyjson.hpp"

namespace merido::figure_test {

// The fixture's capabilities, all native:
//   line       x (number, no bounds), n (integer), k (integer, min 1, max 9)
//              -> y (the main output), z; the figure tests choose what they hold
//   shapes     shape (choice of square, circle, hexagon), flag (boolean), side -> area, kind
//   lists      v (vector), m (matrix), t (text), g (edges) -> total
//   relabel    word (text), other (text) -> out (text), score
inline constexpr std::string_view kFigurePack = R"({
  "kinds": {"number": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"},
            "length": {"dim": ["0","1","0","0","0","0","0","0"], "unit": "m"}},
  "relations": [],
  "procedures": [
    {"key": "line", "name": "Line", "primary": "y", "native": true,
     "inputs": [
       {"symbol": "x", "kind": "number", "meaning": "the x value", "required": false},
       {"symbol": "n", "kind": "number", "meaning": "", "type": "integer", "required": false},
       {"symbol": "k", "kind": "number", "meaning": "step count", "type": "integer", "required": false,
        "min": 1, "max": 9},
       {"symbol": "len", "kind": "length", "meaning": "a length", "required": false}
     ],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "the y value"},
                 {"symbol": "z", "kind": "number", "meaning": ""}]},
    {"key": "shapes", "name": "Shapes", "primary": "area", "native": true,
     "inputs": [
       {"symbol": "shape", "kind": "number", "meaning": "Which shape", "type": "choice",
        "choices": ["square", "circle", "hexagon"], "required": false},
       {"symbol": "flag", "kind": "number", "meaning": "Use the flag", "type": "boolean", "required": false},
       {"symbol": "side", "kind": "number", "meaning": "the side", "required": false}
     ],
     "outputs": [{"symbol": "area", "kind": "number", "meaning": "Area of the shape"},
                 {"symbol": "kind", "kind": "number", "meaning": "Kind of shape"}]},
    {"key": "lists", "name": "Lists", "primary": "total", "native": true,
     "inputs": [
       {"symbol": "v", "kind": "number", "meaning": "the vector", "type": "vector", "required": false},
       {"symbol": "m", "kind": "number", "meaning": "the matrix", "type": "matrix", "required": false},
       {"symbol": "t", "kind": "number", "meaning": "a text", "type": "text", "required": false},
       {"symbol": "g", "kind": "number", "meaning": "a network", "type": "edges", "required": false},
       {"symbol": "w", "kind": "number", "meaning": "a weight", "required": false}
     ],
     "outputs": [{"symbol": "total", "kind": "number", "meaning": "the total"}]},
    {"key": "relabel", "name": "Relabel", "primary": "score", "native": true,
     "inputs": [
       {"symbol": "word", "kind": "number", "meaning": "a word", "type": "text", "required": false},
       {"symbol": "other", "kind": "number", "meaning": "another word", "type": "text", "required": false}
     ],
     "outputs": [{"symbol": "out", "kind": "number", "meaning": "the new text"},
                 {"symbol": "score", "kind": "number", "meaning": "Score of the words"}]}
  ]
})";

// What the fixture dispatcher answers: the outputs for the bound inputs, or a
// refusal or nothing. The test sets it; the default gives y = 2x.
using Compute = std::function<ProcedureResult(std::string_view key, const ProcedureInputs& inputs)>;

struct Dispatcher {
  int calls = 0;
  std::vector<ProcedureInputs> seen;  // the bound inputs of each call, in order
  std::uint64_t burn = 0;  // work units each call spends before computing
  Compute compute;
};

inline Dispatcher& dispatcher() {
  static Dispatcher d;
  return d;
}

inline ProcedureResult dispatch(std::string_view key, const ProcedureInputs& inputs) {
  Dispatcher& d = dispatcher();
  ++d.calls;
  d.seen.push_back(inputs);
  // Burn the work as a procedure would: one counted step at a time, stopping
  // at the first step past the thread's work budget.
  for (std::uint64_t i = 0; i < d.burn; ++i) {
    if (work_tick().is_error()) return ProcedureNotComputed{};
  }
  if (d.compute) return d.compute(key, inputs);
  return ProcedureNotComputed{};
}

// A number of a bound input (a float or an int), or `fallback`.
inline double number_of(const ProcedureInputs& inputs, const std::string& name, double fallback = 0.0) {
  const auto found = inputs.find(name);
  if (found == inputs.end()) return fallback;
  if (const auto* f = std::get_if<double>(&found->second.value)) return *f;
  if (const auto* i = std::get_if<std::int64_t>(&found->second.value)) return static_cast<double>(*i);
  return fallback;
}

inline std::string text_of(const ProcedureInputs& inputs, const std::string& name) {
  const auto found = inputs.find(name);
  if (found == inputs.end()) return "";
  if (const auto* s = std::get_if<std::string>(&found->second.value)) return *s;
  return "";
}

// A double as the dispatcher's JSON number (its shortest text).
inline JsonValue num(double x) {
  auto v = JsonValue::number_from_text(json_float_text(x));
  return v ? *v : JsonValue();
}

inline JsonValue json(std::string_view text) {
  auto parsed = json_parse(text);
  return parsed.is_error() ? JsonValue() : parsed.release_value();
}

inline ProcedureResult computed(std::vector<ProcedureOutput> outputs) {
  return ProcedureComputed{std::move(outputs), 0.0};
}

// The fixture model with the counting dispatcher, built once per test.
inline EngineModel figure_model() {
  auto loaded = load_model_pack(kFigurePack);
  EngineModel model = loaded.release_value();
  model.dispatcher = dispatch;
  return model;
}

// Resets the dispatcher: no calls, no burn, y = 2x (and z = x) for "line".
inline void reset_dispatcher(Compute compute = nullptr) {
  Dispatcher& d = dispatcher();
  d = Dispatcher();
  d.compute = compute ? std::move(compute) : [](std::string_view, const ProcedureInputs& in) {
    const double x = number_of(in, "x", 1.0);
    return computed({{"y", num(2 * x)}, {"z", num(x)}});
  };
}

// A clock that the test moves: microseconds since an arbitrary start.
inline std::int64_t& fake_now() {
  static std::int64_t now = 1'000'000;
  return now;
}
inline std::int64_t fake_clock() { return fake_now(); }

inline RequestInput text_input(std::string name, std::string text) {
  return RequestInput{std::move(name), InputValue{std::move(text)}};
}

// A declared input of `type` whose declaration coerce_input reads.
inline InputInfo declared(std::string name, std::string_view type, std::string unit = "") {
  InputInfo info;
  info.name = name;
  info.type = input_type_from_text(type);
  info.unit = std::move(unit);
  InputSpec spec;
  spec.symbol = std::move(name);
  spec.kind = "number";
  set_input_type(spec, type);
  info.declaration = std::move(spec);
  return info;
}

// The first answer came from the answer slot (2000 work units), so nothing is
// spent yet and the work allows every one of the `left` samples (at most 400).
inline SampleBudget budget_allowing(const EngineModel& model, std::string_view key, std::uint64_t left,
                                    const std::vector<RequestInput>& inputs) {
  SampleBudget budget = create_sample_budget(model, key, std::nullopt, left, std::nullopt, fake_clock);
  const CachedAnswer cached{outcome_answer(Outcome::Solved, ""), 2000};
  take_first_answer(budget, inputs, &cached);
  return budget;
}

}  // namespace merido::figure_test
