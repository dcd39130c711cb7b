/*
 * Answers one request. `solve` looks the key up among the model's procedures first and only then
 * among its relations, and records how many work steps the call took. The procedure path binds
 * each request input to an input spec, refusing at the first one that does not fit. It then
 * reports every missing required input at once, checks integer kinds and the capability's
 * conditions, and computes the outputs. Native capabilities go through the model's dispatcher; the
 * others evaluate their output expressions and are checked against their equations.
 * `read_plain_number` reads a number input that has no kind with units.
 */
#include "engine/core/solve.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/base/text.hpp"
#include "engine/base/unicode.hpp"
#include "engine/base/utf8.hpp"
#include "engine/core/messages.hpp"
#include "engine/core/relation.hpp"
#include "engine/core/units.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/py.hpp"
#include "engine/runtime/pyjson.hpp"

namespace merido {

namespace {

// The procedure path for a capability already found.
Answer answer_procedure(const EngineModel& model, const Capability& c, const std::vector<RequestInput>& inputs);

// Returns the first spec whose symbol equals `name`, or nullptr; the caller turns nullptr into a
// "not an input" refusal.
const InputSpec* find_input(const Capability& c, std::string_view name) {
  for (const InputSpec& spec : c.inputs) {
    if (spec.symbol == name) return &spec;
  }
  return nullptr;
}

// Builds the "symbol (meaning)" list that the "not an input" refusal shows as what the capability
// takes.
std::string takes_inputs(const Capability& c) {
  std::vector<std::string> parts;
  parts.reserve(c.inputs.size());
  for (const InputSpec& spec : c.inputs) parts.push_back(spec.symbol + " (" + spec.meaning + ")");
  return join_texts(parts, ", ");
}

// The real value of a complex result, or NaN when its imaginary part is more
// than rounding noise.
double real_part(const ComplexValue& z) {
  // The imaginary part counts as noise up to 1e-12 of max(1, |re|): for re = 1e6 an imaginary part
  // of 1e-7 is dropped (limit 1e-6), while for re = 0.5 it must stay within 1e-12.
  if (std::fabs(z.im) <= 1e-12 * std::max(1.0, std::fabs(z.re))) return z.re;
  return std::nan("");
}

// A condition is a difference compared with zero. NaN, which also stands for an evaluation that
// failed, never holds. NotEqual allows a tolerance of 1e-12, and an Unknown operator never holds.
bool condition_holds(CompareOp op, double value) {
  if (std::isnan(value)) return false;
  switch (op) {
    case CompareOp::Greater: return value > 0;
    case CompareOp::Less: return value < 0;
    case CompareOp::GreaterEqual: return value >= 0;
    case CompareOp::LessEqual: return value <= 0;
    case CompareOp::NotEqual: return std::fabs(value) > 1e-12;
    case CompareOp::Unknown: break;
  }
  return false;
}

// The working state of one procedure request.
struct Binding {
  // Every bound value, numbers and coerced values alike, as handed to the dispatcher.
  ProcedureInputs bindings;
  // Only the SI numbers, which the conditions and output expressions are evaluated against.
  FormulaBindings numbers;
  // Number inputs in the order they were first bound; this order drives the SI list and the given
  // records.
  std::vector<std::string> given_names;
  // Inputs whose coerced value is a text.
  TextInputs texts;
};

// Binds a number input (kind and units applied where the model has them); an
// answer on refusal.
std::optional<Answer> bind_number(const EngineModel& model, const InputSpec& spec, const RequestInput& input,
                                  Binding& state) {
  double si_value = 0.0;
  const auto kind = model.kinds.find(spec.kind);
  // Units are read through the kind only when the spec's kind is not "number" and the model
  // defines that kind; every other case reads a plain number without units.
  if (spec.kind != "number" && !model.kinds.empty() && kind != model.kinds.end()) {
    auto reading = read_quantity(input.name, input.value, kind->second);
    // read_quantity's refusal is already a complete Answer and is returned unchanged.
    if (reading.is_error()) return reading.release_error();
    si_value = reading.value().si;
  } else {
    const auto x = read_plain_number(input.value);
    if (!x) {
      return outcome_answer(Outcome::InvalidInput,
                            fill_format(msg::input_not_a_number, {input.name, input_value_repr(input.value)}));
    }
    si_value = *x;
  }
  // A name given twice keeps its first place in given_names but takes the later value.
  if (!state.numbers.contains(input.name)) state.given_names.push_back(input.name);
  state.numbers[input.name] = si_value;
  state.bindings.insert_or_assign(input.name, BoundValue{si_value});
  return std::nullopt;
}

// Computes a capability that is not native from its outputs' expressions and
// checks them against its equations.
Answer compute_expressions(const EngineModel& model, const Capability& c, const Binding& state, SiValues si) {
  // Each output expression is evaluated against the inputs alone, never against earlier outputs.
  // `with_outputs` collects the outputs only so that the equations can be checked afterwards.
  std::vector<AnswerValue> values;
  FormulaBindings with_outputs = state.numbers;
  for (const OutputSpec& out : c.outputs) {
    // An output without an expression, or one that fails to evaluate or is not finite, is an
    // internal error and not the user's fault.
    if (!out.expr) return internal_error_answer();
    const auto z = eval_formula_expr(*out.expr, state.numbers);
    if (z.is_error()) return internal_error_answer();
    const ComplexValue v = z.value();
    if (!std::isfinite(v.re) || !std::isfinite(v.im)) return internal_error_answer();
    if (std::fabs(v.im) > 1e-12 * std::max(1.0, std::fabs(v.re))) {
      return invalid_input_answer(c, si, fill_format(msg::no_real_value_of_output, {out.symbol}));
    }
    // A zero or subnormal result may be a true value that underflowed. Its log10 magnitude tells
    // the two apart: a magnitude of -320.4 gives floor -321, and the refusal reads "about 1e-321".
    if (v.re == 0.0 || std::fpclassify(v.re) == FP_SUBNORMAL) {
      const auto magnitude = log10_magnitude(*out.expr, state.numbers);
      if (magnitude && std::isfinite(*magnitude) && *magnitude < -307) {
        const double power = std::floor(*magnitude);
        return invalid_input_answer(
            c, si,
            "with these inputs, " + out.symbol + " comes out at about 1e" + py_int_text(static_cast<std::int64_t>(power)) +
                ", smaller than the smallest number this program can represent (about 1e-308): it is "
                "effectively zero");
      }
    }
    // Turns -0.0 into 0.0 before it is reported.
    const double re = v.re == 0.0 ? 0.0 : v.re;
    values.push_back(AnswerValue{out.symbol, float_json(re), default_unit_of_kind(model, out.kind)});
    with_outputs[out.symbol] = re;
  }
  // The residual is the largest relative difference |lhs - rhs| / max(|lhs| + |rhs|, 1) over all
  // equations. For lhs 10 and rhs 10.001 it is 0.001 / 20.001, about 5e-5. An equation that cannot
  // be evaluated makes the residual infinite.
  double residual = 0.0;
  for (const Equation& eq : c.equations) {
    const auto lhs = eval_formula_expr(eq.lhs, with_outputs);
    const auto rhs = eval_formula_expr(eq.rhs, with_outputs);
    if (lhs.is_error() || rhs.is_error()) {
      residual = INFINITY;
      continue;
    }
    const double l = std::hypot(lhs.value().re, lhs.value().im);
    const double r = std::hypot(rhs.value().re, rhs.value().im);
    const double d = std::hypot(lhs.value().re - rhs.value().re, lhs.value().im - rhs.value().im) /
                     std::max(l + r, 1.0);
    if (d > residual) residual = d;
  }
  return finish_answer(c, std::move(values), std::move(si), state.given_names, state.numbers, state.texts, residual,
                       model);
}

}  // namespace

std::optional<double> read_plain_number(const InputValue& v) {
  if (const auto* n = std::get_if<std::int64_t>(&v.value)) return static_cast<double>(*n);
  if (const auto* d = std::get_if<double>(&v.value)) return *d;
  if (const auto* j = std::get_if<JsonValue>(&v.value)) {
    if (j->is_bool()) return j->as_bool() ? 1.0 : 0.0;
    return std::nullopt;
  }
  const std::string& text = std::get<std::string>(v.value);
  // An optional sign and at most 15 digits: an integer that a double holds
  // exactly, so its correctly rounded reading is the integer itself.
  {
    // A lone sign gives count 0 and skips this fast path; "+42" and "-42" both take it.
    const bool signed_text = !text.empty() && (text[0] == '-' || text[0] == '+');
    const std::size_t first = signed_text ? 1 : 0;
    const std::size_t count = text.size() - first;
    // 15 digits stay below 10^15, so the uint64 accumulation cannot overflow and the double holds
    // the value exactly.
    if (count >= 1 && count <= 15) {
      std::uint64_t n = 0;
      std::size_t i = first;
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + static_cast<unsigned>(text[i] - '0');
      // Taken only when every character after the sign is a digit; "12.5" falls through to the
      // general reading.
      if (i == text.size()) {
        const auto magnitude = static_cast<double>(n);
        // A leading '+' leaves the magnitude as it is; only '-' negates.
        return text[0] == '-' ? -magnitude : magnitude;
      }
    }
  }
  // A text of digits, signs, points and exponent marks alone holds no white
  // space, no quotient and no other letter: it is read as it stands.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
  });
  if (plain) return parse_decimal(text);
  std::string compact;
  compact.reserve(text.size());
  // Drops every white-space character, decoding whole UTF-8 characters, so "3 / 4" becomes "3/4".
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    if (!is_white_space(utf8_next(text, pos))) compact.append(text, at, pos - at);
  }
  // The text is split at its first '/', and both sides must read as decimals. A zero denominator
  // gives nothing, while "3/4" gives 0.75.
  if (const std::size_t slash = compact.find('/'); slash != std::string::npos) {
    const auto num = parse_decimal(std::string_view(compact).substr(0, slash));
    const auto den = parse_decimal(std::string_view(compact).substr(slash + 1));
    if (!num || !den || *den == 0.0) return std::nullopt;
    return *num / *den;
  }
  if (compact.empty()) return std::nullopt;
  // Any letter other than e or E, in any script, rejects the text, so a value with a unit such as
  // "12V" is not read as a number.
  for (std::size_t pos = 0; pos < compact.size();) {
    const char32_t c = utf8_next(compact, pos);
    if (c != 'e' && c != 'E' && is_alphabetic(c)) return std::nullopt;
  }
  return parse_decimal(compact);
}

Answer solve_procedure(const EngineModel& model, std::string_view key, const std::vector<RequestInput>& inputs) {
  const Capability* found = find_procedure_by_key(model, key);
  if (found == nullptr) {
    // An unknown procedure key is refused as invalid input, not reported as an internal error.
    return outcome_answer(Outcome::InvalidInput, fill_format(msg::unknown_capability, {key}));
  }
  return answer_procedure(model, *found, inputs);
}

namespace {

Answer answer_procedure(const EngineModel& model, const Capability& c, const std::vector<RequestInput>& inputs) {
  const std::string_view key = c.key;
  Binding state;
  state.given_names.reserve(c.inputs.size());
  state.bindings.reserve(c.inputs.size());
  // Inputs are bound in request order, and the first one that cannot be bound ends the request
  // with its refusal.
  for (const RequestInput& input : inputs) {
    const InputSpec* spec = find_input(c, input.name);
    if (spec == nullptr) {
      return outcome_answer(Outcome::InvalidInput, fill_format(msg::not_an_input,
                                                              {input.name, c.key, takes_inputs(c)}));
    }
    if (is_number_type(spec->type)) {
      if (auto refusal = bind_number(model, *spec, input, state)) return std::move(*refusal);
      continue;
    }
    // Inputs that are neither numbers nor choices are bound only for native capabilities, whose
    // dispatcher receives the coerced values.
    if (spec->type != InputType::Choice && !c.native) {
      return outcome_answer(Outcome::InvalidInput, fill_format(msg::input_type_unsupported,
                                                              {input.name, input_type_text(*spec)}));
    }
    auto bound = coerce_input(*spec, input.value);
    if (bound.is_error()) {
      const CoerceFailure fail = bound.release_error();
      // A coercion failure without its own message gets the generic "expected a kind" text; a
      // failure with a message gets that message with a full stop added.
      if (!fail.message) {
        return outcome_answer(Outcome::InvalidInput, fill_format(msg::expected_kind,
                                                                {input.name, input_type_text(*spec),
                                                                 input_value_repr(input.value)}));
      }
      return outcome_answer(Outcome::InvalidInput, *fail.message + ".");
    }
    BoundValue value = bound.release_value();
    if (const auto* text = std::get_if<std::string>(&value.value)) state.texts[input.name] = *text;
    state.bindings.insert_or_assign(input.name, std::move(value));
  }

  std::vector<std::string> missing_symbols;
  std::vector<std::string> missing_meanings;
  // All missing required inputs are collected so that one NeedsInput answer names every one of
  // them, with their meanings and the structured example.
  for (const InputSpec& spec : c.inputs) {
    if (spec.required && !state.bindings.contains(spec.symbol)) {
      missing_symbols.push_back(spec.symbol);
      missing_meanings.push_back(spec.meaning);
    }
  }
  if (!missing_symbols.empty()) {
    return outcome_answer(Outcome::NeedsInput,
                          fill_format(msg::procedure_needs_inputs,
                                      {c.key, join_texts(missing_symbols, ", "), join_texts(missing_meanings, "; "),
                                       c.structured_example}));
  }

  // Built only after every input is bound, so each name carries its final SI value.
  SiValues si;
  si.reserve(state.given_names.size());
  for (const std::string& name : state.given_names) si.emplace_back(name, state.numbers.at(name));

  // Only inputs of kind "integer" that were bound as numbers are checked. NaN or any fractional
  // part, such as 2.5, is refused.
  for (const InputSpec& spec : c.inputs) {
    if (spec.kind != "integer") continue;
    const auto value = state.numbers.find(spec.symbol);
    if (value == state.numbers.end()) continue;
    if (std::isnan(value->second) || value->second != std::trunc(value->second)) {
      return invalid_input_answer(c, si, fill_format(msg::must_be_whole_number, {spec.symbol}));
    }
  }

  // Conditions are evaluated on the SI numbers only, in the capability's order, and the first one
  // that fails is reported.
  for (const Condition& condition : c.conditions) {
    const auto z = eval_formula_expr(condition.diff, state.numbers);
    const double value = z.is_error() ? std::nan("") : real_part(z.value());
    if (!condition_holds(condition.op, value)) {
      return invalid_input_answer(c, si, fill_format(msg::condition_fails, {condition.text}));
    }
  }

  if (!c.native) return compute_expressions(model, c, state, std::move(si));
  // A native capability needs a dispatcher; without one the answer is an internal error.
  if (model.dispatcher == nullptr) return internal_error_answer();
  ProcedureResult result = model.dispatcher(key, state.bindings);
  // A refusal from the dispatcher becomes an invalid-input answer that carries the dispatcher's
  // message.
  if (auto* refused = std::get_if<ProcedureRefused>(&result)) return invalid_input_answer(c, si, refused->message);
  if (std::holds_alternative<ProcedureNotComputed>(result)) return internal_error_answer();
  auto& computed = std::get<ProcedureComputed>(result);
  return finish_answer(c, collect_outputs(std::move(computed.outputs), c, model), std::move(si), state.given_names,
                       state.numbers,
                       state.texts, computed.residual, model);
}

}  // namespace

namespace {

Answer solve_unmeasured(const EngineModel& model, std::string_view key, const std::vector<RequestInput>& inputs,
                        std::optional<std::string_view> target) {
  // A procedure with the key shadows any relation with the same key.
  if (const Capability* procedure = find_procedure_by_key(model, key)) return answer_procedure(model, *procedure, inputs);
  const Relation* relation = find_relation(model.relations, key);
  if (relation == nullptr) return outcome_answer(Outcome::InvalidInput, fill_format(msg::unknown_capability, {key}));
  return solve_formula(model, *relation, inputs, target);
}

}  // namespace

Answer solve_found_procedure(const EngineModel& model, const Capability& procedure,
                             const std::vector<RequestInput>& inputs) {
  // The difference of unsigned counters is the number of steps taken even if the counter passed
  // 2^64 during the call.
  const std::uint64_t before = work_count();
  Answer answer = answer_procedure(model, procedure, inputs);
  answer.work = work_count() - before;  // wraps like the counter
  return answer;
}

Answer solve(const EngineModel& model, std::string_view key, const std::vector<RequestInput>& inputs,
             std::optional<std::string_view> target) {
  const std::uint64_t before = work_count();
  Answer answer = solve_unmeasured(model, key, inputs, target);
  answer.work = work_count() - before;  // wraps like the counter
  return answer;
}

}  // namespace merido
