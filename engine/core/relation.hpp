// The formula path of solve: relations solved for one quantity.
//
// A relation names its quantities and ships, for each quantity that may be
// asked for, solved forms that give it from the others. `solve_formula` reads
// the request's inputs onto the quantities (by name, "kind/role", kind, label
// or description), converts them to SI, fills in defaults, decides what to
// compute, and hands the relation to `solve_relation`, which turns the forms
// into one trustworthy value or a failure of a named kind. The answer then
// re-checks that value against the relation's residual and refuses it when
// too few of its digits are certain.
//
// Everything here is a pure function of its arguments: any number of threads
// may solve against the shared read-only model at once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/expr.hpp"
#include "engine/core/pack.hpp"
#include "engine/base/result.hpp"

namespace merido {

// Quantity name -> the text shown for its value ("12 V", "default: standard
// gravity").
using GivenTexts = std::map<std::string, std::string, std::less<>>;

// Answers a request for a relation: matches the inputs to its quantities,
// converts them to SI, fills in defaults, picks the quantity to compute and
// solves for it.
Answer solve_formula(const EngineModel& model, const Relation& relation, const std::vector<RequestInput>& inputs,
                     std::optional<std::string_view> target);

// ---- reading names onto quantities ----

// The quantity that `text` names, tried in this order: the exact name; for a
// text with "/", the one quantity of that kind and role (an empty role is
// "plain"); the one quantity of the kind that the text names; a label of the
// model; the one quantity whose description is the text. Nothing when no stage
// gives exactly one quantity.
std::optional<std::string> match_quantity(const std::vector<RelationSymbol>& quantities, const EngineModel& model,
                                          std::string_view text);

// ---- texts of the answers ----

// The default unit of a quantity kind; "" when the model has no such kind.
std::string kind_unit(const EngineModel& model, std::string_view kind);

// Every quantity as "v (speed/initial, m/s)", joined with ", ".
std::string takes_list(const Relation& relation, const EngineModel& model);

// Each missing quantity as "h (the height, m)" (the kind when it has no
// description), in the order given.
std::vector<std::string> needed_descriptions(const Relation& relation, const EngineModel& model,
                                             const std::vector<std::string>& missing);

// "h='... m'" for every quantity except the target, or except the relation's
// left-hand side when there is no target.
std::vector<std::string> example_arguments(const Relation& relation, const EngineModel& model,
                                           std::optional<std::string_view> target);

// Each bound name with its SI value, in binding order.
SiValues si_pairs(const std::vector<std::string>& bound_names, const FormulaBindings& bindings);

// Each bound name with its kind's unit, its SI value and its shown text.
std::vector<InputRecord> given_records(const Relation& relation, const EngineModel& model,
                                       const std::vector<std::string>& bound_names, const FormulaBindings& bindings,
                                       const GivenTexts& given_texts);

// "the situation is: uniform gravity, no air" from the words of `requires`.
std::string situation_line(const std::vector<std::string>& requires_words);

// The OUT_OF_SCOPE message for a solution `v` of relative error `rel` (above
// 1e-5) of which too few digits are certain.
std::string precision_refusal_message(const Relation& relation, const EngineModel& model, std::string_view target,
                                      double v, double rel);

// ---- solving a relation ----

// One trustworthy value and its absolute error estimate (possibly +infinity).
struct RelationSolution {
  double value = 0.0;
  double err = 0.0;
};

// Why a relation gave no single value. The quantity of a failure is the bound
// quantity for Violates and the target for every other kind.
struct RelationFailure {
  // A bound quantity lies outside its own sign domain.
  struct Violates {
    double value = 0.0;
    std::string quantity;
  };
  // Every candidate lay outside the target's domain.
  struct Inadmissible {
    std::string target;
    std::vector<double> values;
  };
  // No form gave a real value that passed the checks.
  struct NoRealValue {
    std::string target;
  };
  // Several distinct values passed.
  struct Ambiguous {
    std::string target;
    std::vector<double> values;
  };
  // The value underflows or overflows a double; the magnitude is its log10.
  struct OutOfRange {
    double magnitude = 0.0;
    std::string target;
  };
  // Cancellation leaves no significant digit.
  struct Unreliable {
    std::string target;
  };
  // An overflowing value (sign +1 or -1, log10 magnitude) outside the
  // target's domain.
  struct SignAtOverflow {
    double sign = 1.0;
    double magnitude = 0.0;
    std::string target;
  };

  using Kind = std::variant<Violates, Inadmissible, NoRealValue, Ambiguous, OutOfRange, Unreliable, SignAtOverflow>;

  Kind kind;
};

// The name of the quantity a failure is about.
const std::string& failure_quantity(const RelationFailure& failure);

// Solves `relation` for `target` from its solved forms under `bindings` (the
// target itself unbound). Never fails otherwise than by a RelationFailure.
Result<RelationSolution, RelationFailure> solve_relation(const Relation& relation, std::string_view target,
                                                         const FormulaBindings& bindings);

// The sum of the residual terms and the sum of their error bounds.
struct ResidualSum {
  double sum = 0.0;
  double bound = 0.0;
};

// The residual terms with `target` bound to `x`; nothing when a term fails,
// is not finite or is not real. (0, 0) when there are no terms.
std::optional<ResidualSum> residual_at(const Relation& relation, const FormulaBindings& bindings,
                                       std::string_view target, double x);

// A relative residual and a relative error.
struct ResidualCheck {
  double r = 0.0;
  double e = 0.0;
};

// How far `bindings` are from satisfying the relation, relative to the size
// of its terms; nothing when a term cannot be evaluated to a finite value.
std::optional<ResidualCheck> residual_check(const Relation& relation, const FormulaBindings& bindings);

// Whether the value of `expr` keeps at least one certain digit (its error
// bound at most half its modulus, judged node by node).
bool is_reliable(const FormulaExpr& expr, const FormulaBindings& bindings);

// Whether the tree holds a log1p node.
bool contains_log1p(const FormulaExpr& expr);

// The sign (+1 or -1) of the value of `expr`, found where possible without
// forming the value, so that an overflowing value still has a sign.
std::optional<double> sign_of(const FormulaExpr& expr, const FormulaBindings& bindings);

}  // namespace merido
