// Which of the user's inputs a sweep may move: one candidate per usable
// number, vector entry, matrix entry or whole number written inside a text,
// ordered, bounded, without the numbers that merely name a node of a network
// input, and cut to what the sampling budget can afford to probe.
//
// Values that do not read give no candidate; nothing here reports an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/coerce.hpp"
#include "engine/core/pack.hpp"
#include "engine/figures/plan_records.hpp"

namespace merido {

// At most this many candidates are built.
inline constexpr std::size_t kMaxSweepCandidates = 10;

// The planner's description of every declared input of the capability `key`
// (a procedure's inputs in order, or a relation's symbols); empty for a key
// the model does not have.
std::vector<InputInfo> capability_input_infos(const EngineModel& model, std::string_view key);

// A number written at the start of a text and the unit text after it ("5 cm",
// "−2" with U+2212, "1e3", "2e" as 2 with unit "e"); none when there is no
// number, it is not finite, or the unit begins with "(", "*", "+", "-", "/" or
// "^".
std::optional<std::pair<double, std::string>> parse_number_text(std::string_view text);

// False exactly when the candidate's value is a whole number whose decimal
// text is one of `node_names` and its input is of type "number" or "vector".
bool keep_sweep_input(const std::vector<std::string>& node_names, const std::vector<InputInfo>& infos,
                      const SweepInput& candidate);

// The candidates of a request: whole number and integer inputs first, then
// vector entries and numbers inside texts, matrix entries only when there is
// nothing else; at most 10, node names dropped, cut to max(samples left / 10,
// 1).
std::vector<SweepInput> sweep_candidates(const std::vector<RequestInput>& inputs,
                                         const std::vector<InputInfo>& infos, const SampleBudget& budget);

}  // namespace merido
