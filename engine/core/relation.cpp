#include "engine/core/relation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/core/explain_relation.hpp"
#include "engine/core/messages.hpp"
#include "engine/core/units.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pymethods.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The smallest normal double: below it a non-zero value has lost precision.
constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kLn10 = 2.302585092994046;

const RelationSymbol* find_symbol(const std::vector<RelationSymbol>& quantities, std::string_view name) {
  for (const RelationSymbol& q : quantities) {
    if (q.name == name) return &q;
  }
  return nullptr;
}

std::string lowercase(std::string_view text) {
  auto lowered = text_lower(text);
  if (lowered.is_error()) return std::string(text);
  return lowered.release_value();
}

// The phrase that names a quantity in sentences: its description, else its
// kind in words.
std::string quantity_phrase(const RelationSymbol& q) { return q.desc.empty() ? kind_words(q.kind) : q.desc; }

// The one name among `names`, or nothing for none or several.
std::optional<std::string> single(const std::vector<std::string>& names) {
  if (names.size() == 1) return names.front();
  return std::nullopt;
}

template <class Keep>
std::vector<std::string> names_where(const std::vector<RelationSymbol>& quantities, Keep keep) {
  std::vector<std::string> names;
  for (const RelationSymbol& q : quantities) {
    if (keep(q)) names.push_back(q.name);
  }
  return names;
}

double modulus(double re, double im) { return std::hypot(re, im); }

bool finite_pair(double re, double im) { return std::isfinite(re) && std::isfinite(im); }

// min and max where a NaN on either side yields the other.
double nan_min(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}
double nan_max(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

bool outside_domain(SignDomain domain, double x) {
  return (domain == SignDomain::Nonnegative && x < 0) || (domain == SignDomain::Positive && x <= 0);
}

}  // namespace

// ---- reading names onto quantities ----

std::optional<std::string> match_quantity(const std::vector<RelationSymbol>& quantities, const EngineModel& model,
                                          std::string_view text) {
  // 1. The quantity's own name, byte for byte.
  if (find_symbol(quantities, text) != nullptr) return std::string(text);

  // 2. The text as a phrase: trimmed, lowercased, "_" as spaces.
  const std::string phrase = replace_all(lowercase(trim_white_space(text)), "_", " ");

  // 3. "kind/role" names the quantity of that kind and role; it decides
  // even when it finds nothing.
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const std::string_view kind = text.substr(0, slash);
    std::string_view role = text.substr(slash + 1);
    if (role.empty()) role = "plain";
    return single(names_where(quantities, [&](const RelationSymbol& q) { return q.kind == kind && q.role == role; }));
  }

  // 4. A kind that only one quantity has.
  const std::string as_kind = replace_all(phrase, " ", "_");
  if (auto one = single(names_where(quantities, [&](const RelationSymbol& q) { return q.kind == as_kind; }))) {
    return one;
  }

  // 5. A label of the model: its kind and role, else its kind alone.
  if (const auto label = model.labels.find(phrase); label != model.labels.end()) {
    const std::string& kind = label->second.first;
    const std::string& role = label->second.second;
    const auto both =
        names_where(quantities, [&](const RelationSymbol& q) { return q.kind == kind && q.role == role; });
    if (!both.empty()) return single(both);
    return single(names_where(quantities, [&](const RelationSymbol& q) { return q.kind == kind; }));
  }

  // 6. The description. An empty text names nothing here: it would
  // otherwise pick out the one quantity that has no description.
  if (phrase.empty()) return std::nullopt;
  return single(names_where(quantities, [&](const RelationSymbol& q) { return lowercase(q.desc) == phrase; }));
}

// ---- texts of the answers ----

std::string kind_unit(const EngineModel& model, std::string_view kind) {
  const auto found = model.kinds.find(kind);
  return found == model.kinds.end() ? "" : found->second.unit;
}

std::string takes_list(const Relation& relation, const EngineModel& model) {
  std::vector<std::string> parts;
  parts.reserve(relation.symbols.size());
  for (const RelationSymbol& q : relation.symbols) {
    const std::string role = q.role == "plain" ? "" : "/" + q.role;
    parts.push_back(fill_format("{} ({}{}, {})", {q.name, kind_words(q.kind), role, kind_unit(model, q.kind)}));
  }
  return join_texts(parts, ", ");
}

std::vector<std::string> needed_descriptions(const Relation& relation, const EngineModel& model,
                                             const std::vector<std::string>& missing) {
  std::vector<std::string> parts;
  parts.reserve(missing.size());
  for (const std::string& name : missing) {
    const RelationSymbol* q = find_symbol(relation.symbols, name);
    if (q == nullptr) continue;
    parts.push_back(fill_format("{} ({}, {})", {q->name, q->desc.empty() ? q->kind : q->desc,
                                                kind_unit(model, q->kind)}));
  }
  return parts;
}

std::vector<std::string> example_arguments(const Relation& relation, const EngineModel& model,
                                           std::optional<std::string_view> target) {
  const std::string_view left_out = target ? *target : std::string_view(relation.lhs);
  std::vector<std::string> parts;
  for (const RelationSymbol& q : relation.symbols) {
    if (q.name == left_out) continue;
    parts.push_back(fill_format("{}='... {}'", {q.name, kind_unit(model, q.kind)}));
  }
  return parts;
}

SiValues si_pairs(const std::vector<std::string>& bound_names, const FormulaBindings& bindings) {
  SiValues si;
  si.reserve(bound_names.size());
  for (const std::string& name : bound_names) {
    const auto value = bindings.find(name);
    si.emplace_back(name, value == bindings.end() ? std::nan("") : value->second);
  }
  return si;
}

std::vector<InputRecord> given_records(const Relation& relation, const EngineModel& model,
                                       const std::vector<std::string>& bound_names, const FormulaBindings& bindings,
                                       const GivenTexts& given_texts) {
  std::vector<InputRecord> records;
  records.reserve(bound_names.size());
  for (const std::string& name : bound_names) {
    const RelationSymbol* q = find_symbol(relation.symbols, name);
    const auto value = bindings.find(name);
    const auto text = given_texts.find(name);
    records.push_back(InputRecord{name, q == nullptr ? "" : kind_unit(model, q->kind),
                                  value == bindings.end() ? std::nan("") : value->second,
                                  text == given_texts.end() ? "" : text->second});
  }
  return records;
}

std::string situation_line(const std::vector<std::string>& requires_words) {
  std::vector<std::string> words;
  words.reserve(requires_words.size());
  for (const std::string& word : requires_words) words.push_back(kind_words(word));
  return "the situation is: " + join_texts(words, ", ");
}

std::string precision_refusal_message(const Relation& relation, const EngineModel& model, std::string_view target,
                                      double v, double rel) {
  // The digits that the error leaves certain; with rel above 1e-5 at most 4.
  const double certain = std::floor(-log10_f64(rel));
  const int digits = certain >= 0 ? static_cast<int>(std::min(certain, 17.0)) : 0;
  const RelationSymbol* q = find_symbol(relation.symbols, target);
  const std::string phrase = q == nullptr ? "" : quantity_phrase(*q);
  const std::string unit = q == nullptr ? "" : kind_unit(model, q->kind);
  const std::string suffix = unit.empty() || unit == "1" ? "" : " " + unit;
  if (digits <= 1) {
    return fill_format(msg::precision_none_certain,
        {relation.name, phrase, target});
  }
  return fill_format(msg::precision_few_certain,
      {relation.name, std::to_string(digits), phrase, target, phrase,
       format_significant(v, static_cast<unsigned>(digits)), suffix});
}

// ---- the formula path ----

namespace {

// The working state of one formula request.
struct FormulaState {
  FormulaBindings bindings;
  std::vector<std::string> bound_names;  // in the order the names got a value
  GivenTexts given_texts;
};

void bind(FormulaState& state, const std::string& name, double si_value) {
  if (!state.bindings.contains(name)) state.bound_names.push_back(name);
  state.bindings[name] = si_value;
}

// Reads one input onto its quantity; an answer when it is refused.
std::optional<Answer> bind_input(const EngineModel& model, const Relation& relation, const std::string& takes,
                                 const RequestInput& input, FormulaState& state) {
  const auto name = match_quantity(relation.symbols, model, input.name);
  if (!name) {
    return outcome_answer(Outcome::InvalidInput, fill_format(msg::not_an_input,
                                                            {input.name, relation.key, takes}));
  }
  const RelationSymbol& q = *find_symbol(relation.symbols, *name);
  const auto kind = model.kinds.find(q.kind);
  // Every quantity's kind is one of the model's kinds; a pack that breaks
  // this is a defect of the model data.
  if (kind == model.kinds.end()) return internal_error_answer();
  const QuantityKind& qk = kind->second;

  auto reading = read_quantity(input.name, input.value, qk);
  if (reading.is_error()) return reading.release_error();
  const double si_value = reading.value().si;
  bind(state, *name, si_value);
  state.given_texts[*name] = std::string(trim_white_space(format_significant(reading.value().number, 6) + " " + reading.value().unit_text));
  return std::nullopt;
}

// The full answer for a solution v of the target, passed or not.
Answer full_answer(const EngineModel& model, const Relation& relation, const std::string& target,
                   const FormulaState& state, std::vector<std::string> assumptions, double v, bool passes) {
  const RelationSymbol* q = find_symbol(relation.symbols, target);
  Answer answer;
  if (passes) answer.value = v;
  answer.outcome = passes ? Outcome::Solved : Outcome::InternalError;
  answer.si = si_pairs(state.bound_names, state.bindings);
  answer.phrase = q == nullptr ? "" : quantity_phrase(*q);
  if (!relation.requires_.empty()) assumptions.push_back(situation_line(relation.requires_));
  answer.assumptions = std::move(assumptions);
  answer.name = relation.name;
  answer.equation = relation.equation;
  answer.input_records = given_records(relation, model, state.bound_names, state.bindings, state.given_texts);
  answer.unit = q == nullptr ? "" : kind_unit(model, q->kind);
  answer.solved_for = target;
  answer.target = target;
  return answer;
}

}  // namespace

Answer solve_formula(const EngineModel& model, const Relation& relation, const std::vector<RequestInput>& inputs,
                     std::optional<std::string_view> target) {
  const std::string takes = takes_list(relation, model);
  FormulaState state;

  // Inputs in request order: the first bad one decides.
  for (const RequestInput& input : inputs) {
    if (auto refusal = bind_input(model, relation, takes, input, state)) return std::move(*refusal);
  }

  std::optional<std::string> wanted;
  if (target) {
    wanted = match_quantity(relation.symbols, model, *target);
    if (!wanted) {
      return outcome_answer(Outcome::InvalidInput, fill_format(msg::target_not_a_quantity,
                                                              {*target, relation.key, takes}));
    }
    if (state.bindings.contains(*wanted)) {
      return outcome_answer(Outcome::InvalidInput,
                            fill_format(msg::target_also_given, {*wanted}));
    }
  }

  // Defaults fill the quantities that are neither given nor asked for; one
  // whose unit does not read is skipped and stays unknown.
  std::vector<std::string> assumptions = relation.assumptions;
  for (const RelationSymbol& q : relation.symbols) {
    if (!q.default_value || state.bindings.contains(q.name) || q.name == wanted) continue;
    const RelationDefault& d = *q.default_value;
    const auto unit = parse_unit(d.unit);
    if (unit.is_error()) continue;
    bind(state, q.name, d.value * unit.value().scale + unit.value().offset);
    state.given_texts[q.name] = "default: " + d.assumption.value_or("");
    assumptions.push_back(d.assumption ? *d.assumption : "default " + q.name);
  }

  std::vector<std::string> unknowns;
  for (const RelationSymbol& q : relation.symbols) {
    if (!state.bindings.contains(q.name)) unknowns.push_back(q.name);
  }
  if (!wanted) {
    if (unknowns.size() == 1) {
      wanted = unknowns.front();
    } else if (std::find(unknowns.begin(), unknowns.end(), relation.lhs) != unknowns.end()) {
      wanted = relation.lhs;
    }
  }
  if (unknowns.empty()) {
    return outcome_answer(Outcome::InvalidInput,
                          fill_format(msg::every_quantity_given,
                                      {relation.key}));
  }
  std::vector<std::string> missing;
  for (const std::string& name : unknowns) {
    if (name != wanted) missing.push_back(name);
  }
  if (!wanted || !missing.empty()) {
    return outcome_answer(
        Outcome::NeedsInput,
        fill_format(msg::relation_needs_inputs,
                    {relation.key, join_texts(needed_descriptions(relation, model, missing), ", "),
                     py_str_repr(relation.key), join_texts(example_arguments(relation, model, wanted), ", ")}));
  }

  const std::string& goal = *wanted;
  const SiValues si = si_pairs(state.bound_names, state.bindings);
  auto solved = solve_relation(relation, goal, state.bindings);
  if (solved.is_error()) {
    return relation_failure_answer(relation, model, solved.error(), state.given_texts, goal, si);
  }
  const RelationSolution solution = solved.value();
  const double v = solution.value;

  // The value must satisfy the relation together with the inputs.
  FormulaBindings with_value = state.bindings;
  with_value[goal] = v;
  const auto check = residual_check(relation, with_value);
  if (!check) {
    return relation_failure_answer(relation, model, RelationFailure{RelationFailure::NoRealValue{goal}},
                                   state.given_texts, goal, si);
  }
  const bool passes = check->r <= 4 * check->e || check->r <= kResidualThreshold;
  const double rel = v != 0 ? solution.err / std::fabs(v) : 0.0;
  if (passes && rel > 1e-5 && relation.dimensions_consistent) {
    Answer refusal = outcome_answer(Outcome::OutOfScope, precision_refusal_message(relation, model, goal, v, rel));
    refusal.solved_for = goal;
    refusal.si = si;
    return refusal;
  }
  return full_answer(model, relation, goal, state, std::move(assumptions), v, passes);
}

// ---- solving a relation ----

const std::string& failure_quantity(const RelationFailure& failure) {
  return std::visit(
      [](const auto& f) -> const std::string& {
        if constexpr (requires { f.quantity; }) {
          return f.quantity;
        } else {
          return f.target;
        }
      },
      failure.kind);
}

namespace {

// The residual terms summed under `bindings` as they are.
std::optional<ResidualSum> residual_terms_sum(const Relation& relation, const FormulaBindings& bindings) {
  ResidualSum total;
  for (const FormulaExpr& term : relation.residual_terms) {
    const auto v = eval_formula_with_bound(term, bindings);
    if (v.is_error() || !std::isfinite(v.value().re) || v.value().im != 0.0) return std::nullopt;
    total.sum += v.value().re;
    total.bound += v.value().bound;
  }
  return total;
}

// Newton's method on the residual, with the derivative by central
// differences, starting from x (not 0). Gives the polished value and its
// error estimate.
RelationSolution newton_refine(const Relation& relation, FormulaBindings& work, const std::string& target,
                               double x0) {
  auto at = [&](double x) {
    work[target] = x;
    return residual_terms_sum(relation, work);
  };
  const auto start = at(x0);
  if (!start) return {x0, kInfinity};
  double x = x0;
  double r = start->sum;
  double eb = start->bound;
  double d = std::nan("");
  for (int round = 0; round < 6; ++round) {
    const double s = std::max(std::fabs(x), 1e-300);
    const double h = 1e-7 * s;
    const auto plus = at(x + h);
    const auto minus = at(x - h);
    if (!plus || !minus) return {x0, kInfinity};
    d = (plus->sum - minus->sum) / (2 * h);
    // Stop once the residual is within its own rounding noise, or the slope
    // gives no direction.
    if (r == 0.0 || 2 * eb >= std::fabs(r) || d == 0.0 || !std::isfinite(d)) break;
    const double xn = x - r / d;
    if (!std::isfinite(xn) || std::fabs(xn - x) > 0.001 * s) break;
    const auto next = at(xn);
    if (!next) return {x0, kInfinity};
    if (std::fabs(next->sum) >= std::fabs(r)) break;
    x = xn;
    r = next->sum;
    eb = next->bound;
  }
  const double err = std::isfinite(d) && d != 0.0 ? (eb + std::fabs(r)) / std::fabs(d) : kInfinity;
  return {x, err};
}

// What the forms of one target have found so far.
struct Findings {
  std::vector<double> accepted;
  std::vector<double> errors;
  std::vector<double> inadmissible;
  std::optional<double> out_of_range;  // its magnitude
  std::optional<std::pair<double, double>> sign_at_overflow;  // sign and magnitude
  bool unreliable = false;
};

// F.form when it is reliable, else the first reliable variant.
const FormulaExpr* reliable_expression(const RelationForm& form, const FormulaBindings& bindings) {
  if (is_reliable(form.form, bindings)) return &form.form;
  for (const FormulaExpr& x : form.variants) {
    if (is_reliable(x, bindings)) return &x;
  }
  return nullptr;
}

// A form without a finite expression: its value overflows, or nothing can be
// said of it.
void analyse_overflow(const RelationForm& form, const FormulaBindings& bindings, SignDomain domain,
                      Findings& found) {
  const FormulaExpr* x = reliable_expression(form, bindings);
  if (x == nullptr) {
    if (contains_log1p(form.form)) found.unreliable = true;
    return;
  }
  const auto mm = log10_magnitude(*x, bindings);
  if (!mm || std::isnan(*mm) || *mm <= 307) return;
  const auto s = sign_of(*x, bindings);
  if (!s) {
    found.unreliable = true;
    return;
  }
  if ((domain == SignDomain::Nonnegative && *s < 0) || (domain == SignDomain::Positive && *s <= 0)) {
    found.sign_at_overflow = std::make_pair(*s, *mm);
  } else {
    found.out_of_range = *mm;
  }
}

// Runs one form: it adds at most one accepted or inadmissible value, or sets
// a flag.
void try_form(const Relation& relation, const std::string& target, const FormulaBindings& bindings,
              SignDomain domain, const RelationForm& form, Findings& found) {
  // The expression to use: the form itself when its value is finite,
  // else its alternative, else its first finite variant.
  const auto first = eval_formula_expr(form.form, bindings);
  if (first.is_error()) return;
  const FormulaExpr* e = nullptr;
  ComplexValue current;
  if (finite_pair(first.value().re, first.value().im)) {
    e = &form.form;
    current = first.value();
  } else {
    const FormulaExpr* variant = nullptr;
    ComplexValue variant_value;
    for (const FormulaExpr& x : form.variants) {
      const auto v = eval_formula_expr(x, bindings);
      if (v.is_error() || !finite_pair(v.value().re, v.value().im)) continue;
      variant = &x;
      variant_value = v.value();
      break;
    }
    std::optional<ComplexValue> alt_value;
    if (form.alt) {
      const auto v = eval_formula_expr(*form.alt, bindings);
      if (v.has_value() && finite_pair(v.value().re, v.value().im)) alt_value = v.value();
    }
    if (alt_value) {
      e = &*form.alt;
      current = *alt_value;
    } else if (variant != nullptr) {
      e = variant;
      current = variant_value;
    } else {
      analyse_overflow(form, bindings, domain, found);
      return;
    }
  }

  // Sharpening: a variant that loses fewer digits replaces the expression.
  for (const FormulaExpr& x : form.variants) {
    const auto eb = eval_formula_with_bound(*e, bindings);
    const auto xb = eval_formula_with_bound(x, bindings);
    if (eb.is_error() || xb.is_error()) continue;
    const double mod = modulus(current.re, current.im);
    const double rel = mod == 0.0 || std::isnan(mod) ? kInfinity : eb.value().bound / mod;
    const ValueWithBound& xv = xb.value();
    const double xmod = modulus(xv.re, xv.im);
    if (finite_pair(xv.re, xv.im) && xmod > 0 && rel > xv.bound / xmod) {
      e = &x;
      current = ComplexValue{xv.re, xv.im};
    }
  }

  // An unreliable expression gives way to the first reliable variant.
  if (!is_reliable(*e, bindings)) {
    for (const FormulaExpr& x : form.variants) {
      if (!is_reliable(x, bindings)) continue;
      const auto v = eval_formula_expr(x, bindings);
      if (v.is_error() || !finite_pair(v.value().re, v.value().im)) continue;
      e = &x;
      current = v.value();
      break;
    }
  }

  const double re = current.re;
  const double im = current.im;
  // A subnormal result has underflowed.
  if (im == 0.0 && std::isfinite(re) && re != 0.0 && std::fabs(re) < kSmallestNormal) {
    found.out_of_range = log10_f64(std::fabs(re));
    return;
  }
  // An exact zero may be cancellation or underflow rather than a zero.
  if (re == 0.0 && im == 0.0) {
    if (!is_reliable(*e, bindings) && contains_log1p(*e)) {
      const FormulaExpr* x = reliable_expression(form, bindings);
      if (x == nullptr) {
        found.unreliable = true;
        return;
      }
      if (domain == SignDomain::Positive) {
        const auto mm = log10_magnitude(*x, bindings);
        if (mm && *mm < -307) {
          found.out_of_range = *mm;
        } else {
          found.unreliable = true;
        }
        return;
      }
    }
    if (domain == SignDomain::Positive) {
      const auto mm = log10_magnitude(*e, bindings);
      if (mm && *mm < -307) {
        found.out_of_range = *mm;
        return;
      }
    }
  }
  // A value with more than a rounding trace of an imaginary part is not real.
  if (std::fabs(im) > std::max(std::fabs(re), 1.0) * 1e-9) return;

  // The candidate and its error.
  double x = re == 0.0 ? 0.0 : re;
  double err = kInfinity;
  const auto bounded = eval_formula_with_bound(*e, bindings);
  FormulaBindings work = bindings;
  if (bounded.has_value() && x != 0.0 && bounded.value().bound >= std::fabs(x)) {
    x = 0.0;  // no digit is certain
  } else if (x != 0.0) {
    const RelationSolution polished = newton_refine(relation, work, target, x);
    x = polished.value;
    err = polished.err;
  }

  // The target's domain.
  if (outside_domain(domain, x)) {
    found.inadmissible.push_back(x);
    return;
  }
  // The relation must hold.
  work[target] = x;
  const auto check = residual_check(relation, work);
  if (!check || (check->r > kResidualThreshold && check->r > 4 * check->e)) return;
  // A value already found.
  for (double a : found.accepted) {
    if (std::fabs(x - a) <= std::max(std::fabs(a), 1.0) * 1e-6) return;
  }
  // Accept.
  found.accepted.push_back(x);
  found.errors.push_back(nan_min(bounded.has_value() ? bounded.value().bound : kInfinity, err));
}

}  // namespace

Result<RelationSolution, RelationFailure> solve_relation(const Relation& relation, std::string_view target,
                                                         const FormulaBindings& bindings) {
  using Failure = RelationFailure;
  const std::string goal(target);
  // A bound quantity outside its own domain (a NaN passes).
  for (const RelationSymbol& q : relation.symbols) {
    const auto value = bindings.find(q.name);
    if (value == bindings.end()) continue;
    if (outside_domain(q.sign, value->second)) return Failure{Failure::Violates{value->second, q.name}};
  }
  // The target's domain and forms.
  const RelationSymbol* q = find_symbol(relation.symbols, target);
  const SignDomain domain = q == nullptr ? SignDomain::Any : q->sign;
  const auto forms = relation.forms.find(target);
  if (forms == relation.forms.end() || forms->second.empty()) return Failure{Failure::NoRealValue{goal}};

  // Every form in order.
  Findings found;
  for (const RelationForm& form : forms->second) try_form(relation, goal, bindings, domain, form, found);

  // The decision.
  if (found.accepted.size() >= 2) return Failure{Failure::Ambiguous{goal, found.accepted}};
  if (found.accepted.size() == 1) {
    const double v = found.accepted.front();
    const double w = found.errors.front();
    if (std::isfinite(w) && w >= std::fabs(v)) {
      // The value cannot be told from zero.
      if (domain == SignDomain::Positive) return Failure{Failure::Inadmissible{goal, {0.0}}};
      return RelationSolution{0.0, w};
    }
    return RelationSolution{v, w};
  }
  if (found.out_of_range) return Failure{Failure::OutOfRange{*found.out_of_range, goal}};
  if (found.sign_at_overflow) {
    return Failure{Failure::SignAtOverflow{found.sign_at_overflow->first, found.sign_at_overflow->second, goal}};
  }
  if (found.unreliable) return Failure{Failure::Unreliable{goal}};
  if (!found.inadmissible.empty()) return Failure{Failure::Inadmissible{goal, found.inadmissible}};
  return Failure{Failure::NoRealValue{goal}};
}

std::optional<ResidualSum> residual_at(const Relation& relation, const FormulaBindings& bindings,
                                       std::string_view target, double x) {
  FormulaBindings work = bindings;
  work.insert_or_assign(std::string(target), x);
  return residual_terms_sum(relation, work);
}

std::optional<ResidualCheck> residual_check(const Relation& relation, const FormulaBindings& bindings) {
  double s_re = 0.0;
  double s_im = 0.0;
  double t = 0.0;
  double u = 0.0;
  for (const FormulaExpr& term : relation.residual_terms) {
    const auto v = eval_formula_with_bound(term, bindings);
    if (v.is_error() || !finite_pair(v.value().re, v.value().im)) return std::nullopt;
    s_re += v.value().re;
    s_im += v.value().im;
    t += modulus(v.value().re, v.value().im);
    u += v.value().bound;
  }
  double q = 0.0;
  for (const FormulaExpr& term : relation.residual_bounded) {
    const auto v = eval_formula_expr(term, bindings);
    if (v.is_error() || !finite_pair(v.value().re, v.value().im)) return std::nullopt;
    q += modulus(v.value().re, v.value().im);
  }
  const double scale = nan_max(t, q);
  if (scale > 0) return ResidualCheck{modulus(s_re, s_im) / scale, u / scale};
  return ResidualCheck{0.0, 0.0};
}

namespace {

// A node's value keeps a certain digit when its bound is at most half its
// modulus (or value and bound are both exactly zero).
bool leaf_reliable(const FormulaExpr& expr, const FormulaBindings& bindings) {
  const auto v = eval_formula_with_bound(expr, bindings);
  if (v.is_error()) return false;
  const ValueWithBound& x = v.value();
  if (!finite_pair(x.re, x.im) || !std::isfinite(x.bound)) return false;
  if (x.bound <= 0.5 * modulus(x.re, x.im)) return true;
  return x.re == 0.0 && x.im == 0.0 && x.bound == 0.0;
}

// The real value and bound of an exponent-like argument; nothing when it
// fails, is not real or not finite.
std::optional<std::pair<double, double>> real_with_bound(const FormulaExpr& expr, const FormulaBindings& bindings) {
  const auto v = eval_formula_with_bound(expr, bindings);
  if (v.is_error()) return std::nullopt;
  const ValueWithBound& x = v.value();
  if (x.im != 0.0 || !std::isfinite(x.re) || !std::isfinite(x.bound)) return std::nullopt;
  return std::make_pair(x.re, x.bound);
}

// The sign of the evaluated value, when it is real, finite and not zero.
std::optional<double> direct_sign(const FormulaExpr& expr, const FormulaBindings& bindings) {
  const auto v = eval_formula_expr(expr, bindings);
  if (v.is_error() || v.value().im != 0.0 || !std::isfinite(v.value().re) || v.value().re == 0.0) {
    return std::nullopt;
  }
  return v.value().re > 0 ? 1.0 : -1.0;
}

}  // namespace

bool is_reliable(const FormulaExpr& expr, const FormulaBindings& bindings) {
  const FormulaExpr::Node& node = expr.node;
  if (const auto* sum = std::get_if<FormulaExpr::Sum>(&node)) {
    if (leaf_reliable(expr, bindings)) return true;
    if (!log10_magnitude(expr, bindings)) return false;
    return std::all_of(sum->terms.begin(), sum->terms.end(),
                       [&](const FormulaExpr& term) { return is_reliable(term, bindings); });
  }
  if (const auto* product = std::get_if<FormulaExpr::Product>(&node)) {
    return std::all_of(product->factors.begin(), product->factors.end(),
                       [&](const FormulaExpr& factor) { return is_reliable(factor, bindings); });
  }
  if (const auto* power = std::get_if<FormulaExpr::Power>(&node)) {
    const auto exponent = real_with_bound(power->exponent(), bindings);
    if (!exponent) return false;
    const auto [y, e] = *exponent;
    const double g = log10_magnitude(power->base(), bindings).value_or(0.0);
    // The exponent's error may move the result by at most half a decade.
    return is_reliable(power->base(), bindings) && e * std::fabs(g) <= std::max(std::fabs(y * g) * 1e-9, 0.5);
  }
  const auto* fn = std::get_if<FormulaExpr::Function>(&node);
  if (fn != nullptr && fn->function == FormulaFunction::Exp) {
    if (fn->arguments.empty()) return false;
    const auto argument = real_with_bound(fn->arguments.front(), bindings);
    if (!argument) return false;
    const auto [y, e] = *argument;
    return e / kLn10 <= std::max(std::fabs(y / kLn10) * 1e-9, 0.5);
  }
  return leaf_reliable(expr, bindings);
}

bool contains_log1p(const FormulaExpr& expr) {
  const FormulaExpr::Node& node = expr.node;
  if (const auto* power = std::get_if<FormulaExpr::Power>(&node)) {
    return contains_log1p(power->base()) || contains_log1p(power->exponent());
  }
  auto any = [](const std::vector<FormulaExpr>& children) {
    return std::any_of(children.begin(), children.end(), [](const FormulaExpr& c) { return contains_log1p(c); });
  };
  if (const auto* sum = std::get_if<FormulaExpr::Sum>(&node)) return any(sum->terms);
  if (const auto* product = std::get_if<FormulaExpr::Product>(&node)) return any(product->factors);
  if (const auto* fn = std::get_if<FormulaExpr::Function>(&node)) {
    return fn->function == FormulaFunction::Log1p || any(fn->arguments);
  }
  return false;
}

std::optional<double> sign_of(const FormulaExpr& expr, const FormulaBindings& bindings) {
  const FormulaExpr::Node& node = expr.node;
  if (const auto* sum = std::get_if<FormulaExpr::Sum>(&node)) {
    if (auto direct = direct_sign(expr, bindings)) return direct;
    // The term that dominates the sum decides its sign.
    const auto m = log10_magnitude(expr, bindings);
    if (!m) return std::nullopt;
    for (const FormulaExpr& term : sum->terms) {
      const auto tm = log10_magnitude(term, bindings);
      if (tm && *tm == *m) return sign_of(term, bindings);
    }
    return std::nullopt;
  }
  if (const auto* product = std::get_if<FormulaExpr::Product>(&node)) {
    double sign = 1.0;
    for (const FormulaExpr& factor : product->factors) {
      const auto s = sign_of(factor, bindings);
      if (!s) return std::nullopt;
      sign *= *s;
    }
    return sign;
  }
  if (const auto* power = std::get_if<FormulaExpr::Power>(&node)) {
    const auto base = sign_of(power->base(), bindings);
    if (!base) return std::nullopt;
    if (*base > 0) return 1.0;
    // A negative base keeps a sign only under a whole exponent.
    const auto y = eval_formula_expr(power->exponent(), bindings);
    if (y.is_error() || y.value().im != 0.0) return std::nullopt;
    const double n = y.value().re;
    if (!std::isfinite(n) || std::trunc(n) != n) return std::nullopt;
    return std::fmod(n, 2.0) == 0.0 ? 1.0 : -1.0;
  }
  // An exponential is positive however large.
  const auto* fn = std::get_if<FormulaExpr::Function>(&node);
  if (fn != nullptr && fn->function == FormulaFunction::Exp) return 1.0;
  return direct_sign(expr, bindings);
}

}  // namespace merido
