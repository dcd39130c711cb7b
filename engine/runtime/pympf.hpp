// The runtime's multiprecision binary floats (`mpf` values).
#pragma once

#include <mpfr.h>

#include <optional>
#include <string_view>

#include "engine/runtime/py.hpp"
#include "engine/runtime/pyops.hpp"

namespace merido {

// Precisions in bits: every conversion of another number to an mpf, and the
// result of every operator applied to mpf operands.
inline constexpr mpfr_prec_t kMpfConvertPrecision = 64;
inline constexpr mpfr_prec_t kMpfOperatorPrecision = 117;

struct MpfObject final : PyObject {
  static constexpr PyKind kKind = PyKind::Mpf;
  // Copies `source`, rounded to nearest at `precision` bits.
  MpfObject(mpfr_srcptr source, mpfr_prec_t precision);
  ~MpfObject() override;
  mpfr_t value;
};

inline mpfr_srcptr py_mpf_of(const PyValue& v) { return static_cast<const MpfObject*>(v.object())->value; }

PyValue py_mpf_new(mpfr_srcptr source, mpfr_prec_t precision);

// A number as an mpf: bools, ints and floats exactly, big ints and Fractions
// through their decimal texts at 64 bits; nothing for the other kinds.
std::optional<PyValue> py_to_mpf(const PyValue& v);

// The mpf nearest the value of a decimal text at `precision` bits (ties to even).
PyValue mpf_from_decimal(std::string_view text, mpfr_prec_t precision);

// An arithmetic operator (+ - * / **) with an mpf operand, computed
// at 117 bits and rounded to a float; nothing when neither operand is an mpf or
// either is complex (the operator goes on with its own rules).
std::optional<PyResult> py_mpf_binop(const PyValue& a, const PyValue& b, BinaryOp op);

// The nearest double of an mpf: the top 64 bits of its mantissa rounded to 53
// (ties to even, the lower words as sticky bits), then scaled by its exponent;
// a zero gives +0.0, a NaN the quiet NaN.
double mpf_to_f64(mpfr_srcptr a);

}  // namespace merido
