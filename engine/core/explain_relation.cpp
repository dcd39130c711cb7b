/*
 * Turns a relation's failure into the answer the user sees. relation_failure_answer first asks
 * explain_inadmissible, which finds the failing quantity among the relation's symbols, words it by
 * its description (or its kind's words) and kind unit, and fills the message template that matches
 * the failure's kind. When that gives empty text, because the quantity is unknown or the failure
 * lists no values, failure_fallback writes a shorter template from the failure's own fields.
 * failure_outcome maps the kind to an outcome code. Nothing is kept between calls.
 */
#include "engine/core/explain_relation.hpp"

#include <cmath>
#include <type_traits>

#include "engine/base/text.hpp"
#include "engine/core/messages.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pyfmt.hpp"

namespace merido {

namespace {

using Failure = RelationFailure;

// Closing sentence added only to failures that come from the inputs taken together: a result
// outside its domain, no real value, and a signed magnitude beyond range.
constexpr std::string_view kClosing = "These inputs cannot all hold at once: check each value and its unit.";

// Linear scan for the first symbol with that name; nullptr when none has it, which makes
// explain_inadmissible give up with empty text.
const RelationSymbol* find_quantity(const std::vector<RelationSymbol>& quantities, std::string_view name) {
  for (const RelationSymbol& q : quantities) {
    if (q.name == name) return &q;
  }
  return nullptr;
}

// Only the Nonnegative and Positive sign domains have their own wording; any other domain reads as
// "valid".
std::string requirement(const RelationSymbol& q) {
  if (q.sign == SignDomain::Nonnegative) return "zero or more";
  if (q.sign == SignDomain::Positive) return "greater than zero";
  return "valid";
}

// The decimal exponent of a magnitude: the largest whole number not above it,
// written without decimals (-401, 400).
std::string exponent_text(double magnitude) { return format_fixed(std::floor(magnitude), 0, false); }

// The values, each written by `write`, joined with ", ".
template <class Write>
std::string values_text(const std::vector<double>& values, Write write) {
  std::vector<std::string> parts;
  parts.reserve(values.size());
  for (double x : values) parts.push_back(write(x));
  return join_texts(parts, ", ");
}

}  // namespace

std::string value_with_unit(std::string_view unit, double x) {
  std::string text = format_significant(x, 4);
  if (!unit.empty()) {
    text += ' ';
    text += unit;
  }
  return text;
}

std::string explain_inadmissible(const std::vector<RelationSymbol>& quantities, const EngineModel& model,
                                 const RelationFailure& failure, const GivenTexts& given_texts) {
  const std::string& name = failure_quantity(failure);
  const RelationSymbol* q = find_quantity(quantities, name);
  if (q == nullptr) return "";
  const std::string phrase = q->desc.empty() ? kind_words(q->kind) : q->desc;
  std::string unit = kind_unit(model, q->kind);
  // A unit of "1" marks a dimensionless kind, so no unit is shown: 0.5 reads "0.5" rather than
  // "0.5 1", and the range suffix stays empty.
  if (unit == "1") unit.clear();
  const std::string suffix = unit.empty() ? "" : " " + unit;
  const std::string need = requirement(*q);

  return std::visit(
      [&](const auto& f) -> std::string {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, Failure::Violates>) {
          // A value the caller typed is quoted exactly as typed; only a quantity without given
          // text is rewritten from the failure's value at 4 significant digits.
          const auto shown = given_texts.find(name);
          const std::string given = shown != given_texts.end() ? shown->second : value_with_unit(unit, f.value);
          return fill_format(msg::given_outside_domain,
                             {phrase, name, need, given});
        } else if constexpr (std::is_same_v<T, Failure::Inadmissible>) {
          // Only the first inadmissible value is named; with none, the empty text lets the
          // fallback speak instead.
          if (f.values.empty()) return "";
          return fill_format(msg::result_outside_domain,
                             {phrase, name, value_with_unit(unit, f.values.front()), need, kClosing});
        } else if constexpr (std::is_same_v<T, Failure::NoRealValue>) {
          return fill_format(msg::no_real_value,
              {phrase, name, kClosing});
        } else if constexpr (std::is_same_v<T, Failure::Ambiguous>) {
          if (f.values.empty()) return "";
          return fill_format(msg::several_values,
              {std::to_string(f.values.size()), phrase, name,
               values_text(f.values, [&](double x) { return value_with_unit(unit, x); })});
        } else if constexpr (std::is_same_v<T, Failure::OutOfRange>) {
          // A negative decimal exponent means the result is too small for a double, a non-negative
          // one too large; exponent_text floors it, so -400.3 shows as -401.
          if (f.magnitude < 0) {
            return fill_format(msg::result_underflows,
                {phrase, name, exponent_text(f.magnitude), suffix});
          }
          return fill_format(msg::result_overflows,
              {phrase, name, exponent_text(f.magnitude), suffix});
        } else if constexpr (std::is_same_v<T, Failure::Unreliable>) {
          return fill_format(msg::no_digit_survives,
              {phrase, name});
        } else {
          // Every kind not handled above must be SignAtOverflow, checked at compile time, so
          // adding a failure kind stops the build until it gets a message here.
          static_assert(std::is_same_v<T, Failure::SignAtOverflow>);
          return fill_format(msg::result_magnitude_outside_domain,
              {phrase, name, f.sign < 0 ? "-" : "", exponent_text(f.magnitude), suffix, need, kClosing});
        }
      },
      failure.kind);
}

// Works without the quantity's description or unit, numbers at 6 significant digits. Violates
// names the quantity and its sign domain (empty when the symbol is unknown); every kind other than
// Violates, Ambiguous and Unreliable takes the no-real-value text with its target.
std::string failure_fallback(const std::vector<RelationSymbol>& quantities, const RelationFailure& failure) {
  return std::visit(
      [&](const auto& f) -> std::string {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, Failure::Violates>) {
          const RelationSymbol* q = find_quantity(quantities, f.quantity);
          return fill_format(msg::fallback_violates,
                             {f.quantity, format_significant(f.value, 6), q != nullptr ? sign_domain_text(q->sign) : ""});
        } else if constexpr (std::is_same_v<T, Failure::Ambiguous>) {
          return fill_format(msg::fallback_ambiguous,
                             {std::to_string(f.values.size()), f.target,
                              values_text(f.values, [](double x) { return format_significant(x, 6); })});
        } else if constexpr (std::is_same_v<T, Failure::Unreliable>) {
          return fill_format(msg::fallback_unreliable, {f.target});
        } else {
          return fill_format(msg::fallback_no_real_value, {f.target});
        }
      },
      failure.kind);
}

// Ambiguous maps to Ambiguous, OutOfRange and Unreliable are out of scope, and every other kind,
// NoRealValue and SignAtOverflow included, is invalid input.
Outcome failure_outcome(const RelationFailure& failure) {
  if (std::holds_alternative<Failure::Ambiguous>(failure.kind)) return Outcome::Ambiguous;
  if (std::holds_alternative<Failure::OutOfRange>(failure.kind) ||
      std::holds_alternative<Failure::Unreliable>(failure.kind)) {
    return Outcome::OutOfScope;
  }
  return Outcome::InvalidInput;
}

Answer relation_failure_answer(const Relation& relation, const EngineModel& model, const RelationFailure& failure,
                               const GivenTexts& given_texts, std::string_view target, const SiValues& si) {
  std::string explanation = explain_inadmissible(relation.symbols, model, failure, given_texts);
  // The fallback is asked only when explain_inadmissible returns empty text; either way the text
  // follows the relation's name and a colon.
  if (explanation.empty()) explanation = failure_fallback(relation.symbols, failure);
  Answer answer = outcome_answer(failure_outcome(failure), relation.name + ": " + explanation);
  answer.solved_for = std::string(target);
  answer.si = si;
  return answer;
}

}  // namespace merido
