// Runtime values as JSON values, for the outputs of an answer.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/bound_value.hpp"
#include "engine/base/json.hpp"
#include "engine/runtime/py.hpp"

namespace merido {

// A value as JSON: numbers as numbers (finite floats in the JSON float text),
// texts as strings, sequences and sets as arrays, dicts as objects keyed by the
// str of each key. Never fails: what has no JSON form becomes null (functions,
// patterns, matches, non-finite floats, ints beyond the digit limit) or its text
// (symbolic values that have no numeric value).
JsonValue py_to_json(const PyValue& v);

// A bound input as the value a procedure receives: numbers, texts and bools
// as themselves, vectors as lists of floats, matrices as lists of rows, edges as
// (u, v) or (u, v, weight) tuples.
PyValue py_from_bound(const BoundValue& bound);

// The text of a finite double as a JSON number: the shortest digits, plain
// notation for decimal exponents -5 to 15 with at least one digit after the
// point, otherwise an exponent without leading zeros ("1e+16", "1.5e-7");
// negative zero is written 0.0.
std::string json_float_text(double d);

// json_float_text appended to `out`.
void append_json_float(std::string& out, double d);

// The exact value of `magnitude` (finite, above zero) correctly rounded to
// `digits` significant decimal digits, ties to even, as n x 10^(exponent - digits
// + 1) with n of `digits` digits (10^digits after a carry); false, with nothing
// set, outside the range this computes in 128-bit integers (magnitudes from
// 1e-8 to below 10^digits, 1 to 15 digits). The same digits as a correctly
// rounded conversion of the exact binary value, without writing text.
bool round_to_digits(double magnitude, int digits, std::uint64_t& n, int& exponent);

}  // namespace merido
