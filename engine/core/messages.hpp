// The engine core's texts for the user, by name: each wording stands once, and
// a test compares against the same entry. "{}" marks where fill_format puts
// an argument. The runtime's own texts stand beside these, in
// engine/runtime/pyerror.hpp.
#pragma once

#include <string_view>

namespace merido::msg {

// The answer for a fault and for a result that failed its check.
inline constexpr std::string_view internal_error =
    "Internal error: this is a defect in the engine, not a property of your question. "
    "Please report it with the question.";
// Has no "{}" slot, so it is shown exactly as written and needs no arguments.
inline constexpr std::string_view check_failed =
    "I computed a value but it did not pass the checks, so I am not showing it.";

// Inputs as they are bound and coerced.
inline constexpr std::string_view too_few_entries = "{}: needs at least {} entries, got {}";
// Three slots, filled in order: the input's name, the largest count allowed, then the count
// received; the same order as too_few_entries.
inline constexpr std::string_view too_many_entries = "{}: allows at most {} entries, got {}";
inline constexpr std::string_view expected_text = "{}: expected text, got {}";
// The second slot takes the whole list of allowed choices as one text, and the third the value
// that matched none of them.
inline constexpr std::string_view not_a_choice = "{}: one of {}; got {}";
inline constexpr std::string_view expected_boolean = "{}: expected true or false, got {}";
// Two slots, the input's name then the value as given.
inline constexpr std::string_view whole_number_not_exact = "{}: expected a whole number written exactly, got {}";
inline constexpr std::string_view expected_whole_number = "{}: expected a whole number, got {}";
inline constexpr std::string_view below_minimum = "{}: must be at least {}, got {}";
inline constexpr std::string_view above_maximum = "{}: must be at most {}, got {}";
// The only slot is the input's name; the rows themselves are not echoed.
inline constexpr std::string_view matrix_not_rectangular = "{}: expected a rectangular matrix (rows of equal length)";
// Two slots, the name and the edge text; the quoted forms after them are fixed example text, not
// slots.
inline constexpr std::string_view edge_text_unreadable = "{}: cannot read the edge {}; write 'A-B 4' or 'A B 4'";
inline constexpr std::string_view edge_shape = "{}: each edge is (u, v) or (u, v, weight); got {}";
inline constexpr std::string_view edge_needs_two_nodes = "{}: an edge needs two node names; got {}";
// One slot only, the input's name; no edge is named.
inline constexpr std::string_view edge_weights_mixed = "{}: give a weight for every edge or for none";
inline constexpr std::string_view entry_not_a_number = "{}: {} is not a number";
inline constexpr std::string_view entry_not_finite = "{}: {} is not a finite number";
inline constexpr std::string_view expected_number = "{}: expected a number, got {}";
inline constexpr std::string_view unknown_input_type = "{}: unknown input type {}";
// Four slots: the name, the given text, the unit family, and a unit that is printed after the
// literal "3 " to build the example.
inline constexpr std::string_view quantity_unreadable = "cannot read {}={}: give a number and a unit of {} (e.g. '3 {}').";
// Four slots; the last is set inside single quotes, so the unit text is passed without its own
// quotes.
inline constexpr std::string_view unit_of_other_dimension = "{} is a {}: its unit must be like {}, not '{}'.";

// Relations that cannot be solved, and why.
inline constexpr std::string_view given_outside_domain = "{} ({}) must be {}, but it was given as {}. Check this input.";
// Five slots; the last follows the full stop with no text around it, so it can carry a further
// sentence or stay empty.
inline constexpr std::string_view result_outside_domain =
    "with these inputs, {} ({}) would come out as {}, which is impossible: it must be {}. {}";
// Three slots: the quantity, its label in parentheses, and a trailing text after the parenthesised
// list of causes.
inline constexpr std::string_view no_real_value =
    "with these inputs, no real value of {} ({}) satisfies the formula (it would need, for example, the "
    "square root or logarithm of a negative number, or a division by zero). {}";
// Four slots: a count, the quantity, its label, and the values, all passed as one text.
inline constexpr std::string_view several_values =
    "these inputs allow {} values of {} ({}): {}. The formula alone cannot choose between them; use a "
    "capability or a condition that tells them apart.";
// The slots in "1e{}{}" stand side by side: the exponent comes first, and any text in the next
// slot is glued directly to it with no space.
inline constexpr std::string_view result_underflows =
    "with these inputs, {} ({}) comes out at about 1e{}{}, smaller than the smallest number this program "
    "can represent (about 1e-308): it is effectively zero.";
// Uses the same adjacent exponent-then-suffix slots as result_underflows.
inline constexpr std::string_view result_overflows =
    "with these inputs, {} ({}) comes out at about 1e{}{}, larger than the largest number this program can "
    "represent (about 1e308).";
// Two slots, the quantity and its label; the rest of the message is fixed.
inline constexpr std::string_view no_digit_survives =
    "with these inputs {} ({}) cannot be computed reliably: nearly equal quantities cancel in the formula "
    "and no digit of the result survives in double precision. Check each value and its unit.";
// Five slots; the one before "1e" takes a prefix such as a sign, so a negative magnitude reads as
// "-1e…".
inline constexpr std::string_view result_magnitude_outside_domain =
    "with these inputs, {} ({}) would come out at about {}1e{}{}, which is impossible: it must be {}. {}";
// Three slots: the quantity, its value, and the violated condition, which is shown inside single
// quotes.
inline constexpr std::string_view fallback_violates = "{} = {} violates '{}'.";
inline constexpr std::string_view fallback_ambiguous = "{} admissible values for {} ({}); the branch is not determined.";
inline constexpr std::string_view fallback_unreliable = "{} cannot be computed reliably.";
inline constexpr std::string_view fallback_no_real_value = "no admissible real value for {}.";

// Results that keep too few certain digits.
inline constexpr std::string_view precision_none_certain =
    "{}: with these inputs {} ({}) cannot be computed reliably: nearly equal quantities cancel in the formula. "
    "Give the inputs with more significant digits, or check that they are not almost equal by mistake.";
// Seven slots, in order: a leading name, the digit count, the quantity, its label, the symbol, the
// value, and a suffix glued directly to the value; the "≈" character takes three bytes in UTF-8,
// so byte length and character count differ.
inline constexpr std::string_view precision_few_certain =
    "{}: with these inputs only about {} significant digits of {} ({}) are certain (nearly equal quantities cancel "
    "in the formula): {} ≈ {}{}. Give the inputs with more significant digits, or check that they are not almost "
    "equal by mistake.";

// Requests: capabilities, inputs, targets and conditions.
inline constexpr std::string_view not_an_input = "'{}' is not an input of {}. It takes: {}.";
// Three slots: the rejected target, the capability, then its quantities as one joined text.
inline constexpr std::string_view target_not_a_quantity = "target '{}' is not a quantity of {}. It has: {}.";
inline constexpr std::string_view target_also_given = "{} is given as an input and asked for as the target.";
// One slot, the capability's name.
inline constexpr std::string_view every_quantity_given =
    "every quantity of {} is given; leave out the one to compute (or pass target=).";
// Four slots: the relation, the inputs it needs, and the two arguments of the example call.
inline constexpr std::string_view relation_needs_inputs = "{} needs {}. Example: solve({}, {}).";
inline constexpr std::string_view input_not_a_number = "{}={} is not a number.";
inline constexpr std::string_view unknown_capability = "unknown capability '{}'";
inline constexpr std::string_view input_type_unsupported = "{}: a {} input is not supported by this build.";
inline constexpr std::string_view expected_kind = "{}: expected a {}, got {}.";
// Four slots; the third sits inside parentheses and the fourth is a complete example.
inline constexpr std::string_view procedure_needs_inputs = "{} needs {} ({}). Example: {}.";
inline constexpr std::string_view no_real_value_of_output = "{} has no real value for these inputs";
inline constexpr std::string_view must_be_whole_number = "{} must be a whole number";
// One slot, the condition's text as written in the pack.
inline constexpr std::string_view condition_fails = "the condition {} does not hold for these inputs";

}  // namespace merido::msg
