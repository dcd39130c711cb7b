// The runtime's arithmetic operators and its numeric tower.
//
// + - * / take one work step each before they look at their operands; //, %,
// unary minus, abs and the powers take none. Integer results are exact: a
// 64-bit int that overflows becomes a big int and a big int that fits comes
// back as an int, after every operation.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/runtime/py.hpp"

namespace merido {

// The binary arithmetic operators that the mpf and symbolic layers answer for
// the runtime; their text ("+", "-", "*", "/", "**") is only for messages.
enum class BinaryOp : std::uint8_t { Add, Sub, Mul, Div, Pow };

constexpr std::string_view binary_op_text(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "+";
    case BinaryOp::Sub: return "-";
    case BinaryOp::Mul: return "*";
    case BinaryOp::Div: return "/";
    case BinaryOp::Pow: return "**";
  }
  return "?";
}

// + - * / on two floats, and on two ints when the result is the plain one,
// are answered here in line after the work step; every other case is the
// operator's full ladder out of line (after the same single step).
inline PyResult py_add(const PyValue& a, const PyValue& b);
inline PyResult py_sub(const PyValue& a, const PyValue& b);
inline PyResult py_mul(const PyValue& a, const PyValue& b);
inline PyResult py_truediv(const PyValue& a, const PyValue& b);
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

// ---- the in-line cases ----

namespace detail {

// The operators' ladders, entered after their work step has been taken.
PyResult add_stepped(const PyValue& a, const PyValue& b);
PyResult sub_stepped(const PyValue& a, const PyValue& b);
PyResult mul_stepped(const PyValue& a, const PyValue& b);
PyResult truediv_stepped(const PyValue& a, const PyValue& b);

}  // namespace detail

inline PyResult py_add(const PyValue& a, const PyValue& b) {
  if (!work_step()) [[unlikely]] return work_limit_error();
  if (a.is_float() && b.is_float()) return PyValue::from_float(a.as_float() + b.as_float());
  std::int64_t r;
  if (a.is_int() && b.is_int() && !__builtin_add_overflow(a.as_int(), b.as_int(), &r)) return PyValue::from_int(r);
  return detail::add_stepped(a, b);
}

inline PyResult py_sub(const PyValue& a, const PyValue& b) {
  if (!work_step()) [[unlikely]] return work_limit_error();
  if (a.is_float() && b.is_float()) return PyValue::from_float(a.as_float() - b.as_float());
  std::int64_t r;
  if (a.is_int() && b.is_int() && !__builtin_sub_overflow(a.as_int(), b.as_int(), &r)) return PyValue::from_int(r);
  return detail::sub_stepped(a, b);
}

inline PyResult py_mul(const PyValue& a, const PyValue& b) {
  if (!work_step()) [[unlikely]] return work_limit_error();
  if (a.is_float() && b.is_float()) return PyValue::from_float(a.as_float() * b.as_float());
  std::int64_t r;
  if (a.is_int() && b.is_int() && !__builtin_mul_overflow(a.as_int(), b.as_int(), &r)) return PyValue::from_int(r);
  return detail::mul_stepped(a, b);
}

// A zero divisor goes the long way, to its ZeroDivision.
inline PyResult py_truediv(const PyValue& a, const PyValue& b) {
  if (!work_step()) [[unlikely]] return work_limit_error();
  if (a.is_float() && b.is_float() && b.as_float() != 0.0) return PyValue::from_float(a.as_float() / b.as_float());
  if (a.is_int() && b.is_int() && b.as_int() != 0) {
    return PyValue::from_float(static_cast<double>(a.as_int()) / static_cast<double>(b.as_int()));
  }
  return detail::truediv_stepped(a, b);
}

}  // namespace merido
