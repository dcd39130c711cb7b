// The geometry model's capability dispatcher and its table of entries.
//
// The engine calls `dispatch_capability` for every geometry capability. The key
// is matched byte for byte against a constant table, sorted by key; the entry
// names the capability's input symbols in the model pack's order (optional ones
// with their defaults), its solve and check procedures and how the check's value
// becomes the residual. One call: as with an empty positional tuple and a
// keyword dict of the symbols present in the inputs, in the entry's order; the
// binder (binding, solve, rounding); the check runner (outputs, check,
// residual).
//
// An entry whose procedures are not in the program yet has no solve or check;
// a request for it computes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "engine/core/pack.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/topics/procedures.hpp"

namespace merido {

// The most inputs of any geometry capability (line_plane_intersection).
inline constexpr std::size_t kMaxCapabilityInputs = 10;

// Stops the program; reached only by an entry built at run time with more
// inputs than an entry holds.
[[noreturn]] void too_many_capability_inputs();

struct CapabilityEntry {
  std::string_view key;
  // The first `count` slots are the inputs; params() is the way to read them.
  std::array<BinderParam, kMaxCapabilityInputs> slots{"", "", "", "", "", "", "", "", "", ""};
  std::size_t count = 0;
  ResidualForm form = ResidualForm::Verdict;
  SolveFn solve = nullptr;
  CheckFn check = nullptr;
  // The counts of the point list the solve reads first, from its listing.
  std::optional<PointCounts> points_first;
  // The formulas of its shown values, from its listing.
  const ShownFormulas* shown = nullptr;

  constexpr CapabilityEntry(std::string_view entry_key, std::initializer_list<BinderParam> inputs,
                            ResidualForm residual_form = ResidualForm::Verdict, SolveFn solve_fn = nullptr,
                            CheckFn check_fn = nullptr)
      : key(entry_key), form(residual_form), solve(solve_fn), check(check_fn) {
    // More inputs than slots cannot be held: in a constant table the call of
    // a function that is not constexpr makes the row fail to compile.
    if (inputs.size() > kMaxCapabilityInputs) too_many_capability_inputs();
    for (const BinderParam& p : inputs) slots[count++] = p;
  }

  // The input symbols in the pack's order; they are also the binder's parameters.
  constexpr std::span<const BinderParam> params() const { return {slots.data(), count}; }
  // Whether the entry's procedures are in the program.
  constexpr bool built() const { return solve != nullptr && check != nullptr; }
};

// The whole table, sorted by key, read-only.
std::span<const CapabilityEntry> capability_entries();

// The entry whose key equals `key` byte for byte, or null. Nothing is
// allocated for the match.
const CapabilityEntry* find_capability_entry(std::string_view key);

// The arguments of one call, one slot per input symbol of the entry:
// py_from_bound of its value where `inputs` holds the symbol, empty elsewhere.
using CapabilityArguments = std::array<std::optional<PyValue>, kMaxCapabilityInputs>;
CapabilityArguments capability_arguments(const CapabilityEntry& entry, const ProcedureInputs& inputs);

// The same arguments as the keyword dict of the call: (symbol, value) of each
// given one, in the entry's order.
PyValue capability_kwargs(const CapabilityEntry& entry, const ProcedureInputs& inputs);

// The refusal of an entry whose solve first reads its one input as a point list
// (points_first) when that input holds more points than the reading allows:
// the reading's own refusal and work (refuses_too_many_points), decided from
// the count of numbers before the runtime list of them is made. Nothing in
// every other case, where the call runs as it always does.
std::optional<PyError> refused_before_reading(const CapabilityEntry& entry, const ProcedureInputs& inputs);

// One call of an entry: its binder over the empty tuple and the keyword dict
// (the arguments handed over in place, bind_given), then its check runner
// with the binder's outcome and `inputs` (all of them, not only the entry's
// symbols). An entry that is not built gives NotComputed.
ProcedureResult dispatch_entry(const CapabilityEntry& entry, const ProcedureInputs& inputs);

// The geometry model's dispatcher: NotComputed for a key that is no entry's.
ProcedureResult dispatch_capability(std::string_view key, const ProcedureInputs& inputs);

// The solve and check of `key`, gathered from every topic module's listing;
// null where no module holds one. A procedure listed twice stops the program
// (a defect of the build).
CapabilityProcedures capability_procedures(std::string_view key);

}  // namespace merido
