/*
 * Holds the out-of-line ends of the arithmetic operators. For + - *, each stepped function tries
 * rungs in a fixed order and stops at the first answer: a machine fast path, Fractions in the
 * small form, the mpf and symbolic layers, the exact ladder (ints, big ints, complex, Fractions),
 * the operator's own sequence or set cases, and finally doubles or a type error. True division has
 * a ladder of its own. Floor division, modulo, negation and abs switch on the operand kinds
 * directly. No state is shared between calls; the work step is taken by the inline callers, and
 * re-entering a public operator takes another.
 */
#include "engine/runtime/pyops.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {

namespace {

// Bools count as the ints 0 and 1 in every helper below. A "machine" real is a bool, int, big int
// or float; a Fraction, complex or mpf is not.
bool is_small(const PyValue& v) { return v.is_bool() || v.is_int(); }
std::int64_t small(const PyValue& v) { return v.is_bool() ? (v.as_bool() ? 1 : 0) : v.as_int(); }
bool is_integer(const PyValue& v) { return is_small(v) || v.is_big_int(); }
bool is_real_machine(const PyValue& v) { return is_integer(v) || v.is_float(); }

// Yields a fresh mpz: a copy of a big int, or a small int widened.
mpz_class to_mpz(const PyValue& v) {
  if (v.is_big_int()) return v.as_big_int();
  return mpz_class(static_cast<long>(small(v)));
}

// The exact value of an int operand without copying a big one: a big int is
// read in place, a small one widened into local storage.
class ExactInt {
 public:
  // A small operand lives in own_, and value_ points at it. A big operand is referenced where it
  // lies, so the PyValue must outlive this object.
  explicit ExactInt(const PyValue& v) {
    if (v.is_big_int()) {
      value_ = &v.as_big_int();
    } else {
      own_ = static_cast<long>(small(v));
      value_ = &own_;
    }
  }
  // Copying is refused because a copied value_ would still point into the source's own_.
  ExactInt(const ExactInt&) = delete;
  ExactInt& operator=(const ExactInt&) = delete;
  const mpz_class& operator*() const { return *value_; }

 private:
  mpz_class own_;
  const mpz_class* value_;
};

// The numeric ladder below serves + - * alone: / and ** have ladders of their
// own, and each rung answers nothing for them.

// An mpf or symbolic operand is handled by its own layer first.
std::optional<PyResult> special_binop(const PyValue& a, const PyValue& b, BinaryOp op) {
  // The mpf layer is asked first, so a pair of operands that both layers would accept goes to mpf.
  if (auto r = py_mpf_binop(a, b, op)) return r;
  if (auto r = py_sym_binop(a, b, op)) return r;
  return std::nullopt;
}

// Re-enters the public operator, which takes another work step and runs its whole ladder again.
// Only + - * are served; the other two give the type error.
PyResult dispatch(BinaryOp op, const PyValue& a, const PyValue& b) {
  switch (op) {
    case BinaryOp::Add: return py_add(a, b);
    case BinaryOp::Sub: return py_sub(a, b);
    case BinaryOp::Mul: return py_mul(a, b);
    case BinaryOp::Div:
    case BinaryOp::Pow: break;
  }
  return unsupported_operand(binary_op_text(op));
}

// The exact rungs of the numeric ladder for + - *: integers, complex,
// Fractions, and a Fraction met by a float. Nothing when none applies.
std::optional<PyResult> ladder_exact(BinaryOp op, const PyValue& a, const PyValue& b) {
  // 1. Two 64-bit ints; on overflow the exact result.
  if (is_small(a) && is_small(b)) {
    // Rung 1 tries the plain 64-bit result, then redoes the operation exactly in mpz only when it
    // overflows. For example, INT64_MAX + 1 gives the big int 2^63.
    const std::int64_t x = small(a), y = small(b);
    std::int64_t r = 0;
    bool overflow = false;
    switch (op) {
      case BinaryOp::Add: overflow = __builtin_add_overflow(x, y, &r); break;
      case BinaryOp::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
      case BinaryOp::Mul: overflow = __builtin_mul_overflow(x, y, &r); break;
      case BinaryOp::Div:
      case BinaryOp::Pow: return std::nullopt;
    }
    if (!overflow) return PyResult(PyValue::from_int(r));
    const mpz_class X(static_cast<long>(x)), Y(static_cast<long>(y));
    switch (op) {
      case BinaryOp::Add: return PyResult(py_int_from_big(mpz_class(X + Y)));
      case BinaryOp::Sub: return PyResult(py_int_from_big(mpz_class(X - Y)));
      case BinaryOp::Mul: return PyResult(py_int_from_big(mpz_class(X * Y)));
      case BinaryOp::Div:
      case BinaryOp::Pow: return std::nullopt;
    }
  }
  // 2. Big integers. Only a product can outgrow the size limit in one step;
  // it is refused from the operands' sizes before it is computed.
  if (is_integer(a) && is_integer(b)) {
    // At least one operand is a big int here, because two small ones were fully handled by rung 1.
    const ExactInt x(a), y(b);
    const mpz_class& X = *x;
    const mpz_class& Y = *y;
    switch (op) {
      case BinaryOp::Add: return PyResult(py_int_from_big(mpz_class(X + Y)));
      case BinaryOp::Sub: return PyResult(py_int_from_big(mpz_class(X - Y)));
      case BinaryOp::Mul: {
        // A product of a b-bit and a c-bit number has b+c-1 or b+c bits. When b+c exceeds the
        // limit by more than 1, the product certainly passes the limit and is refused unbuilt. For
        // example, 3 bits by 4 bits gives 6 or 7 bits. Borderline sizes are computed and then
        // checked exactly by py_int_from_big_checked. A zero operand skips the test, since the
        // product is 0.
        if (X != 0 && Y != 0 &&
            mpz_sizeinbase(X.get_mpz_t(), 2) + mpz_sizeinbase(Y.get_mpz_t(), 2) > kMaxBigIntBits + 1) {
          return PyResult(PyError::unsupported(std::string(msg::int_beyond_64_bits)));
        }
        return py_int_from_big_checked(mpz_class(X * Y));
      }
      case BinaryOp::Div:
      case BinaryOp::Pow: return std::nullopt;
    }
  }
  // 3. Complex arithmetic on doubles.
  if (a.is_complex() || b.is_complex()) {
    // Both operands must convert to a pair of doubles. When either does not, this rung falls
    // through to the Fraction rung.
    auto x = py_as_complex(a);
    auto y = py_as_complex(b);
    if (x && y) {
      const auto [p, q] = *x;
      const auto [r, s] = *y;
      switch (op) {
        case BinaryOp::Add: return PyResult(PyValue::from_complex(p + r, q + s));
        case BinaryOp::Sub: return PyResult(PyValue::from_complex(p - r, q - s));
        case BinaryOp::Mul: return PyResult(PyValue::from_complex(p * r - q * s, p * s + q * r));
        case BinaryOp::Div:
        case BinaryOp::Pow: return std::nullopt;
      }
    }
  }
  // 4. Exact rationals: a Fraction with a Fraction or an integer.
  if (a.is_fraction() || b.is_fraction()) {
    // py_to_rational takes Fractions and integers only. A float or another kind makes this fail,
    // and rung 5 may then take the pair.
    auto x = py_to_rational(a);
    auto y = py_to_rational(b);
    if (x && y) {
      switch (op) {
        case BinaryOp::Add: return PyResult(py_fraction_new(mpq_class(*x + *y)));
        case BinaryOp::Sub: return PyResult(py_fraction_new(mpq_class(*x - *y)));
        case BinaryOp::Mul: return PyResult(py_fraction_new(mpq_class(*x * *y)));
        case BinaryOp::Div:
        case BinaryOp::Pow: return std::nullopt;
      }
    }
    // 5. A Fraction with a float: the Fraction becomes a double and the
    // operator runs again on two floats, taking its work step again.
    if ((a.is_fraction() && b.is_float()) || (a.is_float() && b.is_fraction())) {
      // A failure to convert to a double returns that error at once through TRY.
      const PyValue x2 = PyValue::from_float(TRY(py_as_f64(a)));
      const PyValue y2 = PyValue::from_float(TRY(py_as_f64(b)));
      return dispatch(op, x2, y2);
    }
  }
  return std::nullopt;
}

// Two ints without overflow, or two floats: what the ladder gives, without
// the trips through the mpf and symbolic layers, which decline such operands.
inline std::optional<PyResult> fast_path(BinaryOp op, const PyValue& a, const PyValue& b) {
  // Unlike rung 1, an overflow here answers nothing. The caller's later rungs then produce the big
  // int.
  if (a.is_int() && b.is_int()) {
    std::int64_t r = 0;
    bool overflow = false;
    switch (op) {
      case BinaryOp::Add: overflow = __builtin_add_overflow(a.as_int(), b.as_int(), &r); break;
      case BinaryOp::Sub: overflow = __builtin_sub_overflow(a.as_int(), b.as_int(), &r); break;
      case BinaryOp::Mul: overflow = __builtin_mul_overflow(a.as_int(), b.as_int(), &r); break;
      case BinaryOp::Div:
      case BinaryOp::Pow: return std::nullopt;
    }
    if (!overflow) return PyResult(PyValue::from_int(r));
    return std::nullopt;
  }
  if (a.is_float() && b.is_float()) {
    const double x = a.as_float(), y = b.as_float();
    switch (op) {
      case BinaryOp::Add: return PyResult(PyValue::from_float(x + y));
      case BinaryOp::Sub: return PyResult(PyValue::from_float(x - y));
      case BinaryOp::Mul: return PyResult(PyValue::from_float(x * y));
      case BinaryOp::Div:
      case BinaryOp::Pow: return std::nullopt;
    }
  }
  return std::nullopt;
}

// A Fraction with a Fraction, an int or a bool, all in the small form, while
// the result stays small: what the ladder's Fraction rung gives, without an mpq.
inline std::optional<PyValue> small_fraction_path(BinaryOp op, const PyValue& a, const PyValue& b) {
  // Returns early unless one side is a Fraction. Either operand failing small_fraction_of, or an
  // operation that leaves the small form, also yields nothing, and the general Fraction rung
  // computes it in mpq.
  if (!a.is_fraction() && !b.is_fraction()) return std::nullopt;
  const std::optional<SmallFraction> x = small_fraction_of(a);
  if (!x) return std::nullopt;
  const std::optional<SmallFraction> y = small_fraction_of(b);
  if (!y) return std::nullopt;
  std::optional<SmallFraction> r;
  switch (op) {
    case BinaryOp::Add: r = small_fraction_add(*x, *y); break;
    case BinaryOp::Sub: r = small_fraction_sub(*x, *y); break;
    case BinaryOp::Mul: r = small_fraction_mul(*x, *y); break;
    case BinaryOp::Div:
    case BinaryOp::Pow: return std::nullopt;
  }
  if (!r) return std::nullopt;
  return py_fraction_small(*r);
}

// The ladder's last rungs: two machine numbers as doubles, anything else the
// operator's Type error.
PyResult ladder_float(BinaryOp op, const PyValue& a, const PyValue& b) {
  // Fractions, complex and mpf values are not machine reals, so when a rung above declined them,
  // they reach the type error. A big int that cannot become a double returns its conversion error.
  if (is_real_machine(a) && is_real_machine(b)) {
    const double x = TRY(py_as_f64(a));
    const double y = TRY(py_as_f64(b));
    switch (op) {
      case BinaryOp::Add: return PyValue::from_float(x + y);
      case BinaryOp::Sub: return PyValue::from_float(x - y);
      case BinaryOp::Mul: return PyValue::from_float(x * y);
      case BinaryOp::Div:
      case BinaryOp::Pow: break;
    }
  }
  return unsupported_operand(binary_op_text(op));
}

// A non-str seq is read as a list. A count of zero or less, or an empty sequence, gives an empty
// result.
PyResult repeat(const PyValue& seq, std::int64_t count) {
  if (seq.is_str()) {
    const std::string& text = seq.as_str();
    if (count <= 0 || text.empty()) return py_str_new("");
    // The test divides rather than multiplies, so count times size cannot overflow. For example,
    // "ab" has 2 bytes, so any count above 2^28/2 = 2^27 is refused before reserving.
    if (static_cast<std::uint64_t>(count) > kMaxRepeatBytes / text.size()) {
      return PyError::unsupported("a repetition too large for memory");
    }
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) out += text;
    return py_str_from_string(std::move(out));
  }
  const std::vector<PyValue>& items = seq.list_items();
  if (count <= 0 || items.empty()) return py_list_new({});
  if (static_cast<std::uint64_t>(count) > kMaxRepeatItems / items.size()) {
    return PyError::unsupported("a repetition too large for memory");
  }
  // Copy the items once: the repeated entries are clones sharing their blocks.
  const std::vector<PyValue> once = items;
  // Items are appended as PyValue copies, so each block in the result is shared count times;
  // nothing is deep-copied.
  std::vector<PyValue> out;
  out.reserve(once.size() * static_cast<std::size_t>(count));
  for (std::int64_t k = 0; k < count; ++k) out.insert(out.end(), once.begin(), once.end());
  return py_list_new(std::move(out));
}

PyValue float_value(double d) { return PyValue::from_float(d); }

// True only for exactly one Fraction and one float, in either order.
bool fraction_with_float(const PyValue& a, const PyValue& b) {
  return (a.is_fraction() && b.is_float()) || (a.is_float() && b.is_fraction());
}

// floor(x / y) of two rationals, y not zero.
mpz_class floor_of_quotient(const mpq_class& x, const mpq_class& y) {
  // A canonical mpq has a positive denominator, so flooring numerator by denominator is the floor
  // of the quotient. For example, -7/2 gives fdiv(-7, 2) = -4.
  const mpq_class q = x / y;
  mpz_class f;
  mpz_fdiv_q(f.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
  return f;
}

// An mpf counts here, so // and % treat an mpf as a double and never consult the mpf layer.
bool is_divmod_operand(const PyValue& v) { return is_real_machine(v) || v.is_mpf(); }

}  // namespace

PyResult detail::add_stepped(const PyValue& a, const PyValue& b) {
  if (auto r = fast_path(BinaryOp::Add, a, b)) return std::move(*r);
  if (auto r = small_fraction_path(BinaryOp::Add, a, b)) return std::move(*r);
  if (auto r = special_binop(a, b, BinaryOp::Add)) return std::move(*r);
  if (auto r = ladder_exact(BinaryOp::Add, a, b)) return std::move(*r);
  // Only same-kind pairs concatenate: str with str, list with list, tuple with tuple. A list plus
  // a tuple reaches ladder_float and its type error.
  if (a.is_str() && b.is_str()) return py_str_from_string(a.as_str() + b.as_str());
  if ((a.is_list() && b.is_list()) || (a.is_tuple() && b.is_tuple())) {
    const auto& x = a.is_list() ? a.list_items() : a.tuple_items();
    const auto& y = b.is_list() ? b.list_items() : b.tuple_items();
    std::vector<PyValue> items;
    items.reserve(x.size() + y.size());
    items.insert(items.end(), x.begin(), x.end());
    items.insert(items.end(), y.begin(), y.end());
    return a.is_list() ? py_list_new(std::move(items)) : py_tuple_new(std::move(items));
  }
  return ladder_float(BinaryOp::Add, a, b);
}

PyResult detail::sub_stepped(const PyValue& a, const PyValue& b) {
  if (auto r = fast_path(BinaryOp::Sub, a, b)) return std::move(*r);
  if (auto r = small_fraction_path(BinaryOp::Sub, a, b)) return std::move(*r);
  if (auto r = special_binop(a, b, BinaryOp::Sub)) return std::move(*r);
  // This is tested before the numeric ladder. Matching is by py_eq, pair by pair, so the cost
  // grows with the product of the two sizes. The result is always a set.
  if ((a.is_list() || a.is_set()) && (b.is_list() || b.is_set())) {
    // The set difference, even for two lists: the first of equal items is kept.
    const std::vector<PyValue> left = a.is_list() ? a.list_items() : a.set_items();
    const std::vector<PyValue> right = b.is_list() ? b.list_items() : b.set_items();
    std::vector<PyValue> kept;
    for (const PyValue& item : left) {
      bool found = false;
      for (const PyValue& other : right) {
        if (py_eq(item, other)) {
          found = true;
          break;
        }
      }
      if (!found) kept.push_back(item);
    }
    return py_set_new(py_distinct_values(std::move(kept)));
  }
  // Rung 5 may re-enter py_sub, which takes another work step.
  if (auto r = ladder_exact(BinaryOp::Sub, a, b)) return std::move(*r);
  return ladder_float(BinaryOp::Sub, a, b);
}

PyResult detail::mul_stepped(const PyValue& a, const PyValue& b) {
  if (auto r = fast_path(BinaryOp::Mul, a, b)) return std::move(*r);
  if (auto r = small_fraction_path(BinaryOp::Mul, a, b)) return std::move(*r);
  if (auto r = special_binop(a, b, BinaryOp::Mul)) return std::move(*r);
  if (auto r = ladder_exact(BinaryOp::Mul, a, b)) return std::move(*r);
  // Repetition: the count must be an int (a bool does not count).
  if ((a.is_str() || a.is_list()) && b.is_int()) return repeat(a, b.as_int());
  if (a.is_int() && (b.is_str() || b.is_list())) return repeat(b, a.as_int());
  return ladder_float(BinaryOp::Mul, a, b);
}

PyResult detail::truediv_stepped(const PyValue& a, const PyValue& b) {
  // Small Fractions (or one with a small int) and a divisor that is not zero.
  if (a.is_fraction() || b.is_fraction()) {
    // A zero divisor is kept off this path, so it reaches the general Fraction rung and its
    // ZeroDivision.
    const std::optional<SmallFraction> x = small_fraction_of(a);
    const std::optional<SmallFraction> y = small_fraction_of(b);
    if (x && y && y->num != 0) {
      if (const std::optional<SmallFraction> r = small_fraction_div(*x, *y)) return py_fraction_small(*r);
    }
  }
  if (auto r = special_binop(a, b, BinaryOp::Div)) return std::move(*r);
  // Complex quotients by Smith's method, which avoids needless overflow.
  if (a.is_complex() || b.is_complex()) {
    auto x = py_as_complex(a);
    auto y = py_as_complex(b);
    if (x && y) {
      const auto [p, q] = *x;
      const auto [c, d] = *y;
      // Smith's method divides by the larger part of the divisor. When |c| >= |d| and c is 0, both
      // parts are zero.
      if (std::fabs(c) >= std::fabs(d)) {
        if (c == 0.0) return PyError::zero_division();
        const double r = d / c;
        const double t = c + d * r;
        return PyValue::from_complex((p + q * r) / t, (q - p * r) / t);
      }
      if (std::fabs(c) < std::fabs(d)) {
        const double r = c / d;
        const double t = c * r + d;
        return PyValue::from_complex((p * r + q) / t, (q * r - p) / t);
      }
      // Reached only when a comparison failed on a NaN part of the divisor.
      return PyValue::from_complex(NAN, NAN);
    }
  }
  if (a.is_fraction() || b.is_fraction()) {
    auto x = py_to_rational(a);
    auto y = py_to_rational(b);
    if (x && y) {
      if (sgn(*y) == 0) return PyError::zero_division();
      // A zero divisor is tested first, since mpq division by zero is not defined. A Fraction met
      // by a float retries as two floats through py_truediv, which takes another work step.
      return py_fraction_new(mpq_class(*x / *y));
    }
    if (fraction_with_float(a, b)) {
      const PyValue x2 = float_value(TRY(py_as_f64(a)));
      const PyValue y2 = float_value(TRY(py_as_f64(b)));
      return py_truediv(x2, y2);
    }
  }
  // Exact quotient of integers when a big int is involved, rounded once.
  if ((a.is_big_int() || b.is_big_int()) && is_integer(a) && is_integer(b)) {
    // canonicalize is needed because the two-argument mpq constructor does not reduce the fraction
    // or fix a negative denominator. Rounding the exact quotient once avoids converting each
    // operand to a double first. When the rounded value is infinite, the result is Overflow, not
    // inf.
    const mpz_class y = to_mpz(b);
    if (y == 0) return PyError::zero_division();
    mpq_class q(to_mpz(a), y);
    q.canonicalize();
    const double d = mpq_to_nearest_double(q);
    if (std::isinf(d)) return PyError::overflow();
    return float_value(d);
  }
  if (is_real_machine(a) && is_real_machine(b)) {
    // Big ints were taken by the branch above, so here both operands are bools, ints or floats.
    // The divisor is tested for zero before the dividend is converted.
    const double y = TRY(py_as_f64(b));
    if (y == 0.0) return PyError::zero_division();
    const double x = TRY(py_as_f64(a));
    return float_value(x / y);
  }
  return unsupported_operand("/");
}

// Traced for x = -7, y = 2: fmod gives -1 and div gives -3; the signs of mod and y differ, so mod
// becomes 1 and div -4, giving (-4, 1). A zero remainder takes the sign of y.
PyResultOf<std::pair<double, double>> py_float_divmod(double x, double y) {
  if (y == 0.0) return PyError::zero_division();
  double mod = std::fmod(x, y);
  double div = (x - mod) / y;
  if (mod != 0.0 || std::isnan(mod)) {
    if ((y < 0) != (mod < 0)) {
      mod += y;
      div -= 1.0;
    }
  } else {
    mod = std::copysign(0.0, y);
  }
  double q;
  // div is an exact integer only up to rounding, so it is floored and then moved up when the
  // fraction dropped exceeds one half. A zero quotient takes the sign of x / y.
  if (div != 0.0 || std::isnan(div)) {
    q = std::floor(div);
    if (div - q > 0.5) q += 1.0;
  } else {
    q = std::copysign(0.0, x / y);
  }
  return std::pair{q, mod};
}

PyResult py_floordiv(const PyValue& a, const PyValue& b) {
  if (is_small(a) && is_small(b)) {
    const std::int64_t x = small(a), y = small(b);
    if (y == 0) return PyError::zero_division();
    // -2^63 // -1 is the one small quotient that does not fit in 64 bits, and it is also undefined
    // in C++, so 2^63 is built directly as a big int.
    if (x == std::numeric_limits<std::int64_t>::min() && y == -1) {
      return py_int_from_big(mpz_class(1) << 63);
    }
    // C++ truncates toward zero, so a nonzero remainder with a sign unlike y's steps q down once.
    // For example, -7 // 2 gives q -3, remainder -1, and so -4.
    std::int64_t q = x / y;
    if (x % y != 0 && ((x % y < 0) != (y < 0))) --q;
    return PyValue::from_int(q);
  }
  if (is_integer(a) && is_integer(b)) {
    const mpz_class y = to_mpz(b);
    if (y == 0) return PyError::zero_division();
    mpz_class q;
    mpz_fdiv_q(q.get_mpz_t(), to_mpz(a).get_mpz_t(), y.get_mpz_t());
    return py_int_from_big(std::move(q));
  }
  if (a.is_fraction() || b.is_fraction()) {
    auto x = py_to_rational(a);
    auto y = py_to_rational(b);
    if (x && y) {
      if (sgn(*y) == 0) return PyError::zero_division();
      return py_int_from_big(floor_of_quotient(*x, *y));
    }
    if (fraction_with_float(a, b)) {
      return py_floordiv(float_value(TRY(py_as_f64(a))), float_value(TRY(py_as_f64(b))));
    }
  }
  if (is_divmod_operand(a) && is_divmod_operand(b)) {
    const double x = TRY(py_as_f64(a));
    const double y = TRY(py_as_f64(b));
    return float_value(TRY(py_float_divmod(x, y)).first);
  }
  return unsupported_operand("//");
}

PyResult py_mod(const PyValue& a, const PyValue& b) {
  if (is_small(a) && is_small(b)) {
    const std::int64_t x = small(a), y = small(b);
    if (y == 0) return PyError::zero_division();
    if (y == -1) return PyValue::from_int(0);  // also for -2^63, whose quotient overflows
    std::int64_t r = x % y;
    // The remainder is moved into y's sign, as in Python. For example, -7 % 2 gives r = -1 and
    // then 1.
    if (r != 0 && ((r < 0) != (y < 0))) r += y;
    return PyValue::from_int(r);
  }
  if (is_integer(a) && is_integer(b)) {
    const mpz_class y = to_mpz(b);
    if (y == 0) return PyError::zero_division();
    mpz_class r;
    mpz_fdiv_r(r.get_mpz_t(), to_mpz(a).get_mpz_t(), y.get_mpz_t());
    return py_int_from_big(std::move(r));
  }
  if (a.is_fraction() || b.is_fraction()) {
    auto x = py_to_rational(a);
    auto y = py_to_rational(b);
    if (x && y) {
      if (sgn(*y) == 0) return PyError::zero_division();
      // The remainder is x - y*floor(x/y), always exact. For example, 7/2 % 1 gives 7/2 - 3 = 1/2.
      return py_fraction_new(mpq_class(*x - *y * mpq_class(floor_of_quotient(*x, *y))));
    }
    if (fraction_with_float(a, b)) {
      // Retries as two floats, which then reach the divmod branch below.
      return py_mod(float_value(TRY(py_as_f64(a))), float_value(TRY(py_as_f64(b))));
    }
  }
  if (is_divmod_operand(a) && is_divmod_operand(b)) {
    const double x = TRY(py_as_f64(a));
    const double y = TRY(py_as_f64(b));
    return float_value(TRY(py_float_divmod(x, y)).second);
  }
  return unsupported_operand("%");
}

PyResult py_neg(const PyValue& v) {
  switch (v.kind()) {
    // A bool negates to an int, and INT64_MIN negates to the big int 2^63.
    case PyKind::Bool: return PyValue::from_int(v.as_bool() ? -1 : 0);
    case PyKind::Int:
      if (v.as_int() == std::numeric_limits<std::int64_t>::min()) return py_int_from_big(mpz_class(1) << 63);
      return PyValue::from_int(-v.as_int());
    case PyKind::BigInt: return py_int_from_big(mpz_class(-v.as_big_int()));
    case PyKind::Float: return float_value(-v.as_float());
    case PyKind::Complex: return PyValue::from_complex(-v.complex_real(), -v.complex_imag());
    case PyKind::Fraction: {
      if (const std::optional<SmallFraction> x = small_fraction_of(v)) {
        if (const std::optional<SmallFraction> r = small_fraction_neg(*x)) return py_fraction_small(*r);
      }
      return py_fraction_new(mpq_class(-v.as_fraction()));
    }
    case PyKind::Sym: return py_from_sym(sym_neg(py_sym_of(v)));
    case PyKind::Poly: return py_from_poly(poly_neg(py_poly_of(v)));
    // Negating an mpf gives a float rounded to double, not an mpf.
    case PyKind::Mpf: return float_value(-mpf_to_f64(py_mpf_of(v)));
    default: return unsupported_operand("unary -");
  }
}

PyResult py_abs(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool: return PyValue::from_int(v.as_bool() ? 1 : 0);
    case PyKind::Int:
      if (v.as_int() == std::numeric_limits<std::int64_t>::min()) return py_int_from_big(mpz_class(1) << 63);
      return PyValue::from_int(v.as_int() < 0 ? -v.as_int() : v.as_int());
    case PyKind::BigInt: return py_int_from_big(mpz_class(abs(v.as_big_int())));
    case PyKind::Float: return float_value(std::fabs(v.as_float()));
    case PyKind::Fraction: {
      if (const std::optional<SmallFraction> x = small_fraction_of(v)) {
        // A non-negative small Fraction is returned as the same value, with no new object.
        if (x->num >= 0) return v;
        if (const std::optional<SmallFraction> r = small_fraction_neg(*x)) return py_fraction_small(*r);
      }
      return py_fraction_new(mpq_class(abs(v.as_fraction())));
    }
    case PyKind::Mpf: return float_value(std::fabs(mpf_to_f64(py_mpf_of(v))));
    case PyKind::Complex: {
      const double re = v.complex_real(), im = v.complex_imag();
      // An infinite part wins over a NaN.
      if (std::isinf(re) || std::isinf(im)) return float_value(INFINITY);
      if (std::isnan(re) || std::isnan(im)) return float_value(NAN);
      double parts[2] = {std::fabs(re), std::fabs(im)};
      // Both parts are finite and not NaN here. An infinite modulus means the true modulus passes
      // the double range, so Overflow is reported.
      const double modulus = py_vector_norm(parts, std::max(parts[0], parts[1]), false);
      if (std::isinf(modulus)) return PyError::overflow();
      return float_value(modulus);
    }
    default: return unsupported_operand("abs");
  }
}

PyResult py_iadd(const PyValue& target, const PyValue& b) {
  // The list's own vector is extended, so every alias of the target sees the growth. The target
  // itself is the result. Any other pairing builds a new value through py_add.
  if (target.is_list() && (b.is_list() || b.is_tuple())) {
    // Collect first, so that a list may be added to itself.
    std::vector<PyValue> items = b.is_list() ? b.list_items() : b.tuple_items();
    std::vector<PyValue>& dest = target.list_items();
    dest.insert(dest.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    return target;
  }
  return py_add(target, b);
}

}  // namespace merido
