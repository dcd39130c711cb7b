// The figure planner: up to four figures of one solved request, each an SVG
// chart of how the answer responds when one of the user's inputs moves, or a
// special view of the answer itself.
//
// The planner obtains the first answer under a fresh sampling budget (the
// cached answer of this request when the caller has one), reads it into
// outputs, finds the output the figures are about, turns the numeric inputs
// into ranked sweep candidates and then tries the figure kinds in a fixed
// order until four figures are held. It runs on the calling thread, never
// fails, and keeps nothing after it returns: no answer gives no figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/pack.hpp"
#include "engine/figures/plan_records.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/svg/figure_doc.hpp"

namespace merido {

// The figures of a request: `budget` is its sample cap, `ms` the time one
// solve takes (used when finite and above 0), `cached` the answer of this same
// request with the work its solve took.
std::vector<Figure> plan_figures(const EngineModel& model, std::string_view key,
                                 const std::vector<RequestInput>& inputs, std::optional<std::string> target,
                                 std::optional<std::uint64_t> budget, std::optional<double> ms,
                                 const CachedAnswer* cached, MicrosClock clock = steady_micros);

// The planner's steps on the first answer, each a pure function.

// What the figures plot: the target output with up to two companions of the
// same unit within a factor of 30, or up to four entries of a list output.
std::vector<OutputRef> plan_target_refs(const std::vector<OutputEntry>& outputs, std::string_view target_name);
// The first output with a short text, not named "*_exact" and not containing
// "form".
std::optional<std::string> plan_category_output(const std::vector<OutputEntry>& outputs);
// A short summary of the answer, at most 64 characters.
std::string plan_answer_text(const std::vector<OutputEntry>& outputs, std::string_view target_name,
                             const std::vector<OutputRef>& target_refs);
// " Your inputs: a = 1, b = 2." with the first eight inputs, or "".
std::string plan_inputs_sentence(const std::vector<RequestInput>& inputs);

}  // namespace merido
