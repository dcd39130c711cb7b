/*
 * Tests the mpf arithmetic path. A table sends mixed operand pairs through py_mpf_binop and
 * compares each outcome with its expected text: a repr, an error's debug text, or "declined" when
 * no result is returned. A second test checks which kinds py_to_mpf refuses, and the precision and
 * value it gives ints, Fractions and decimal text.
 */
#include "engine/runtime/pympf.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

// The optional from py_to_mpf is dereferenced without a check, so the input must be a kind it
// accepts, as a float is.
PyValue mpf(double d) { return MUST([&]() -> PyResult { return *py_to_mpf(PyValue::from_float(d)); }()); }

// Puts the three outcomes into one comparable string: no result means the mpf path left the pair
// to other code, as for two ints or an mpf with a complex.
std::string result_text(const std::optional<PyResult>& r) {
  if (!r) return "declined";
  if (r->is_error()) return py_error_debug_text(r->error());
  return repr(r->value());
}

TEST(MpfBinop, Table) {
  struct Row {
    PyValue a, b;
    BinaryOp op;
    const char* expected;
  };
  // Zero powers split by exponent: 0 ** -1 and 0 ** -inf are ZeroDivision, 0 ** 0 is 1.0, and
  // positive exponents give 0.0. 2 ** 2000 gives inf rather than an error.
  const Row rows[] = {
      {mpf(1.5), PyValue::from_int(2), BinaryOp::Add, "3.5"},  // a float, not an mpf
      {PyValue::from_int(2), mpf(0.5), BinaryOp::Sub, "1.5"},
      {mpf(1.5), py_str_new("x"), BinaryOp::Add, "Type(\"unsupported operand type(s) for +\")"},
      {mpf(1.5), PyValue::from_complex(1, 1), BinaryOp::Add, "declined"},
      {PyValue::from_int(1), PyValue::from_int(2), BinaryOp::Add, "declined"},
      {mpf(1.0), PyValue::from_int(0), BinaryOp::Div, "ZeroDivision"},
      {mpf(1.0), PyValue::from_float(-0.0), BinaryOp::Div, "ZeroDivision"},
      {mpf(1.0), py_fraction_new(mpq_class(1, 3)), BinaryOp::Div, "3.0"},
      {mpf(-8.0), PyValue::from_int(3), BinaryOp::Pow, "-512.0"},
      {mpf(-8.0), PyValue::from_float(0.5), BinaryOp::Pow, "Unsupported(\"a complex power (mpc) of a negative mpf\")"},
      {mpf(0.0), PyValue::from_int(-1), BinaryOp::Pow, "ZeroDivision"},
      {mpf(0.0), PyValue::from_int(0), BinaryOp::Pow, "1.0"},
      {mpf(0.0), PyValue::from_float(-INFINITY), BinaryOp::Pow, "ZeroDivision"},
      {mpf(0.0), PyValue::from_float(INFINITY), BinaryOp::Pow, "0.0"},
      {mpf(0.0), PyValue::from_float(2.5), BinaryOp::Pow, "0.0"},
      {mpf(2.0), PyValue::from_int(-2), BinaryOp::Pow, "0.25"},
      {mpf(4.0), PyValue::from_float(0.5), BinaryOp::Pow, "2.0"},
      {mpf(2.0), PyValue::from_int(2000), BinaryOp::Pow, "inf"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(result_text(py_mpf_binop(row.a, row.b, row.op)), row.expected)
        << repr(row.a) << " " << binary_op_text(row.op) << " " << repr(row.b);
  }
}

TEST(MpfConversion, KindsAndPrecision) {
  EXPECT_FALSE(py_to_mpf(PyValue::none()).has_value());
  EXPECT_FALSE(py_to_mpf(PyValue::from_complex(1, 0)).has_value());
  // A 64-bit int is held exactly.
  PyValue big = *py_to_mpf(PyValue::from_int(INT64_MAX));
  // INT64_MAX needs 63 bits, so precision 64 holds it exactly and the comparison finds no
  // difference.
  EXPECT_EQ(mpfr_get_prec(py_mpf_of(big)), 64);
  EXPECT_EQ(mpfr_cmp_si(py_mpf_of(big), INT64_MAX), 0);
  // A Fraction's parts are rounded to 64 bits each, then divided at 64 bits.
  PyValue third = *py_to_mpf(py_fraction_new(mpq_class(1, 3)));
  EXPECT_EQ(mpf_to_f64(py_mpf_of(third)), 1.0 / 3.0);
  PyValue dec = mpf_from_decimal("0.1", 64);
  EXPECT_EQ(mpf_to_f64(py_mpf_of(dec)), 0.1);
  // repr shows the short decimal inside mpf('...'), not the binary expansion of 0.1.
  EXPECT_EQ(repr(dec), "mpf('0.1')");
}

}  // namespace
}  // namespace merido
