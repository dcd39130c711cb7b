// The runtime's arithmetic operators and its numeric tower.
//
// + - * / take one work step each before they look at their operands; //, %,
// unary minus, abs and the powers take none. Integer results are exact: a
// 64-bit int that overflows becomes a big int and a big int that fits comes
// back as an int, after every operation.
#pragma once

#include <utility>

#include "engine/runtime/py.hpp"

namespace merido {

PyResult py_add(const PyValue& a, const PyValue& b);
PyResult py_sub(const PyValue& a, const PyValue& b);
PyResult py_mul(const PyValue& a, const PyValue& b);
PyResult py_truediv(const PyValue& a, const PyValue& b);
PyResult py_floordiv(const PyValue& a, const PyValue& b);
PyResult py_mod(const PyValue& a, const PyValue& b);
PyResult py_neg(const PyValue& v);
PyResult py_abs(const PyValue& v);  // the builtin abs

// +=: a list target grows in place (every alias sees it) by a list or tuple;
// every other case is py_add, and the target is unchanged.
PyResult py_iadd(const PyValue& target, const PyValue& b);

// The floor quotient and the remainder of two doubles, as Python's divmod.
PyResultOf<std::pair<double, double>> py_float_divmod(double x, double y);

// A repetition whose result would pass these sizes (bytes of a str, items of a
// list) is refused with Unsupported "a repetition too large for memory" before
// anything is allocated.
inline constexpr std::size_t kMaxRepeatBytes = std::size_t{1} << 28;
inline constexpr std::size_t kMaxRepeatItems = std::size_t{1} << 24;

}  // namespace merido
