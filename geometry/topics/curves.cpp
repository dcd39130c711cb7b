#include "geometry/topics/curves.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pymethods.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/magnitudes.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"

namespace merido {

using namespace frame;

namespace {



PyResult append(const PyValue& list, PyValue item) {
  const std::array<PyValue, 1> args{std::move(item)};
  return py_call_method(list, "append", args);
}

PyResult call1(const PyValue& f, const PyValue& x) {
  const std::array<PyValue, 1> args{x};
  return py_call(f, args);
}

// The positional arguments of a function value that takes exactly N, as a
// Python function of N parameters would insist.
template <std::size_t N>
PyStatus expect_arguments(std::span<const PyValue> args, std::string_view name) {
  if (args.size() == N) return {};
  return PyError::type(std::string(name) + "() takes " + std::to_string(N) + " positional arguments");
}

}  // namespace

// ---- ellipse_curvature ----

namespace {

// The sine and the cosine of the parameter.
struct Trig {
  PyValue sin, cos;
};

Trig plain_trig(const PyValue& th) {
  PyResult s = math1("sin", th), c = math1("cos", th);
  return {s.is_error() ? th : s.value(), c.is_error() ? th : c.value()};
}

// (a sin th)^2 + (b cos th)^2, the sine part on the left.
PyResult ellipse_speed_squared(const PyValue& a, const PyValue& b, const Trig& trig) {
  const PyValue sa = TRY(py_mul(a, trig.sin));
  const PyValue sa2 = TRY(py_pow(sa, integer(2)));
  const PyValue cb = TRY(py_mul(b, trig.cos));
  const PyValue cb2 = TRY(py_pow(cb, integer(2)));
  return py_add(sa2, cb2);
}

// Whether sin and cos of the float radians of t degrees may carry too few
// digits for the curvature: the radians lie within about 3 2^-53 |th| of the
// angle the decimal of t means, so each of the sine and the cosine within e
// = 3 2^-53 |th| + 2^-52 (libm's own error besides), and the speed squared
// d = (a s)^2 + (b c)^2 within 2 (a^2 |s| + b^2 |c|) e of its value. Beyond
// 2^-45 of d (a parameter of many turns, or a multiple of 90 degrees where
// the far smaller term of a very flat ellipse should vanish and its float
// residue does not) the shown curvature could be off in any digit.
bool angle_loses_digits(const PyValue& a, const PyValue& b, const PyValue& th, const Trig& trig) {
  const std::optional<double> x = float_operand(a), y = float_operand(b), t = float_operand(th);
  const std::optional<double> s = float_operand(trig.sin), c = float_operand(trig.cos);
  if (!x || !y || !t || !s || !c || !std::isfinite(*t)) return false;
  const double e = 3.0 * 0x1p-53 * std::fabs(*t) + 0x1p-52;
  const double aa = *x * *x, bb = *y * *y;
  const double d = aa * *s * *s + bb * *c * *c;
  const double spread = 2.0 * (aa * std::fabs(*s) + bb * std::fabs(*c));
  if (!std::isfinite(spread) || !std::isfinite(d)) return false;
  // The ratio first: e of a parameter of 1e300 degrees is itself far
  // beyond 1.
  return !(spread / d * e <= 0x1p-45);
}

// sin and cos of t degrees taken on the decimal t prints as: t = 90 n + r
// exactly, r in [-45, 45], so that the radians of r keep every digit, and
// the quarter turns n are exact: sin(90 n + r) is sin r, cos r, -sin r or
// -cos r as n mod 4 is 0, 1, 2 or 3.
std::optional<Trig> reduced_trig(const PyValue& t) {
  const std::optional<mpq_class> q = decimal_rational(t);
  if (!q) return std::nullopt;
  mpq_class half_turns = *q / 90 + mpq_class(1, 2);
  mpz_class n;
  mpz_fdiv_q(n.get_mpz_t(), half_turns.get_num_mpz_t(), half_turns.get_den_mpz_t());
  const mpq_class rest = *q - mpq_class(n) * 90;
  const double r = mpq_to_nearest_double(rest) * 0.017453292519943295;
  const double sr = std::sin(r), cr = std::cos(r);
  switch (mpz_fdiv_ui(n.get_mpz_t(), 4)) {
    case 0: return Trig{num(sr), num(cr)};
    case 1: return Trig{num(cr), num(-sr)};
    case 2: return Trig{num(-sr), num(-cr)};
    default: return Trig{num(-cr), num(sr)};
  }
}

// a b / d^1.5 as q 2^e, where d^1.5 is not a normal float (0.0 included)
// although the legs p = a sin t and q = b cos t of d = p^2 + q^2 are finite
// and the larger is normal: the legs scaled by the power of two 2^s that
// brings the larger into [1, 2), d_s = d 4^s in [1, 8), q = a b / d_s^1.5
// and e = 3 s. Nothing where d^1.5 is a normal float (the quotient of the
// floats stands), or where a b is not a normal float.
struct SplitQuotient {
  double mantissa = 0.0;
  int exponent = 0;
  double product = 0.0;  // a b
  double speed = 0.0;    // d_s
};

std::optional<SplitQuotient> split_quotient(const PyValue& a, const PyValue& b, const Trig& trig,
                                            const PyValue& cubed) {
  const std::optional<double> x = float_operand(a), y = float_operand(b), c = float_operand(cubed);
  const std::optional<double> sine = float_operand(trig.sin), cosine = float_operand(trig.cos);
  if (!x || !y || !c || !sine || !cosine || std::isnormal(*c)) return std::nullopt;
  const double ab = *x * *y;
  const double p = *x * *sine, q = *y * *cosine;
  const double larger = std::fmax(std::fabs(p), std::fabs(q));
  if (!std::isnormal(ab) || !std::isnormal(larger)) return std::nullopt;
  const int shift = -std::ilogb(larger);
  const double ps = std::ldexp(p, shift), qs = std::ldexp(q, shift);
  const double ds = ps * ps + qs * qs;
  return SplitQuotient{ab / std::pow(ds, 1.5), 3 * shift, ab, ds};
}

// The three relations on the rounded outputs for the semi-axes a, b and
// the sine and cosine of the parameter.
PyResult ellipse_relations(const PyValue& outputs, const PyValue& a, const PyValue& b, const Trig& trig) {
  const PyValue k = TRY(item(outputs, "curvature"));
  const PyValue d = TRY(ellipse_speed_squared(a, b, trig));
  // 1. The curvature times the cube of the speed is a b.
  const PyValue k_d = TRY(py_mul(k, TRY(py_pow(d, num(1.5)))));
  const PyValue ab = TRY(py_mul(a, b));
  // 2. The radius is the reciprocal of the curvature.
  const PyValue radius = TRY(item(outputs, "radius_of_curvature"));
  const PyValue rk = TRY(py_mul(radius, TRY(item(outputs, "curvature"))));
  // 3. The point lies on the ellipse (which point is not tested).
  const PyValue xa = TRY(py_pow(TRY(py_truediv(TRY(item(outputs, "x")), a)), integer(2)));
  const PyValue yb = TRY(py_pow(TRY(py_truediv(TRY(item(outputs, "y")), b)), integer(2)));
  const PyValue on_ellipse = TRY(py_add(xa, yb));
  return max_rel_diff_of({{k_d, ab}, {rk, num(1.0)}, {on_ellipse, num(1.0)}});
}

PyResult check_ellipse_curvature(const PyValue& outputs, const PyValue& a, const PyValue& b, const PyValue& th) {
  const PyValue sine = TRY(math1("sin", th));
  const PyValue cosine = TRY(math1("cos", th));
  return ellipse_relations(outputs, a, b, Trig{sine, cosine});
}

}  // namespace

namespace {

// Semi-axes beyond [2^-200, 2^200]: there the speed's squares and its power
// 3/2 leave the normal floats (a curvature of 0.0 or a division by it). The
// ellipse is then taken scaled by the power of two that brings its larger
// semi-axis into [1, 2), and its measures scaled back: lengths by the
// inverse power, the curvature by the power itself.
constexpr int kCurveWindow = 200;

int curve_exponent(const PyValue& x, const PyValue& y) {
  const double mx = largest_magnitude(x), my = largest_magnitude(y);
  const double largest = std::fmax(mx, my);
  // A length outside the range beside one inside it (a = 1e-300, b = 1e-30):
  // their product leaves the floats as well.
  const double smallest = mx == 0.0 ? my : my == 0.0 ? mx : std::fmin(mx, my);
  if (unit_exponent(smallest, kCurveWindow) == 0) return unit_exponent(largest, kCurveWindow);
  return unit_exponent(largest, 0);
}

bool all_finite(std::initializer_list<const PyValue*> values) {
  for (const PyValue* v : values) {
    if (!is_finite_float(*v)) return false;
  }
  return true;
}

}  // namespace

PyResult ellipse_curvature(PyValue a, PyValue b, PyValue t) {
  a = TRY(require_positive(a, text("a")));
  b = TRY(require_positive(b, text("b")));
  t = TRY(require_finite(t, text("t")));
  const int k = curve_exponent(a, b);
  a = times_power_of_two(a, k);
  b = times_power_of_two(b, k);
  const PyValue th = TRY(math1("radians", t));
  Trig trig{TRY(math1("sin", th)), TRY(math1("cos", th))};
  // A parameter whose float radians cannot carry the curvature's digits:
  // the sine and cosine of t as written, by whole quarter turns.
  if (angle_loses_digits(a, b, th, trig)) {
    if (std::optional<Trig> reduced = reduced_trig(t)) trig = std::move(*reduced);
  }
  const PyValue d = TRY(ellipse_speed_squared(a, b, trig));
  const PyValue ab = TRY(py_mul(a, b));
  const PyValue cubed = TRY(py_pow(d, num(1.5)));
  // A speed whose cube leaves the normal floats although its square does
  // not (a very flat ellipse at the end of its long axis, where d is the
  // tiny b^2, and d^1.5 may be 0.0): the same quotient with d^1.5 split into
  // its mantissa's power and a power of two, rounded once, standing for the
  // division and its work step.
  PyValue kappa, rho;
  if (const std::optional<SplitQuotient> q = split_quotient(a, b, trig, cubed)) {
    // The curvature and its reciprocal at the ellipse's own scale, each
    // rounded once: at the scale 2^k the curvature may leave the floats
    // although it is a float itself. They stand for the division and the
    // reciprocal and their work steps.
    TRY(work_tick());
    kappa = num(std::ldexp(q->mantissa, q->exponent + k));
    TRY(work_tick());
    rho = num(std::ldexp(1.0 / q->mantissa, -q->exponent - k));
  } else if (py_eq(cubed, integer(0))) {
    // Legs too small for even the split: a curvature far beyond the floats.
    return refuse_beyond_float("a and b", "curvature", msg::ellipse_curvature_bound);
  } else {
    const PyValue curvature = TRY(py_truediv(ab, cubed));
    // A zero curvature comes only of an underflow, at the ellipse's own
    // scale: semi-axes so unequal that the curvature lies below the
    // smallest float, and the radius beyond the largest.
    if (py_eq(curvature, integer(0)))
      return refuse_beyond_float("a and b", "radius of curvature", msg::ellipse_radius_bound);
    const PyValue radius = TRY(py_truediv(integer(1), curvature));
    kappa = times_power_of_two(curvature, k);
    rho = times_power_of_two(radius, -k);
  }
  // The cosine and sine again; + 0.0 turns a -0.0 coordinate into 0.0 and
  // keeps tiny values such as a cos(90 degrees).
  const PyValue x = TRY(py_add(TRY(py_mul(a, trig.cos)), num(0.0)));
  const PyValue y = TRY(py_add(TRY(py_mul(b, trig.sin)), num(0.0)));
  const PyValue px = times_power_of_two(x, -k);
  const PyValue py = times_power_of_two(y, -k);
  // A curvature beyond the floats (a / b^2 of a very flat ellipse), whose
  // radius is 0.0; a radius of curvature beyond them (b^2 / a), whose
  // curvature is 0.0.
  if (!all_finite({&kappa}) || py_eq(rho, integer(0)))
    return refuse_beyond_float("a and b", "curvature", msg::ellipse_curvature_bound);
  if (!all_finite({&rho, &px, &py}) || py_eq(kappa, integer(0)))
    return refuse_beyond_float("a and b", "radius of curvature", msg::ellipse_radius_bound);
  return result_dict({{"curvature", kappa}, {"radius_of_curvature", rho}, {"x", px}, {"y", py}});
}

PyValue make_check_ellipse_curvature(PyValue outputs) {
  // The function value holds its own reference to the outputs dict and drops
  // it with its last reference.
  return py_function_new([outputs = std::move(outputs)](std::span<const PyValue> args) -> PyResult {
    TRY(expect_arguments<3>(args, "check_ellipse_curvature"));
    return check_ellipse_curvature(outputs, args[0], args[1], args[2]);
  });
}

namespace {

PyValue scaled_ellipse_outputs(const PyValue& outputs, int k) {
  return with_scaled(with_scaled(outputs, {"curvature"}, -k), {"radius_of_curvature", "x", "y"}, k);
}

PyResult ellipse_curvature_residual(const PyValue& inputs, const PyValue& outputs, int k) {
  const PyValue check = make_check_ellipse_curvature(scaled_ellipse_outputs(outputs, k));
  const PyValue a = times_power_of_two(TRY(item(inputs, "a")), k);
  const PyValue b = times_power_of_two(TRY(item(inputs, "b")), k);
  // The check works in radians although the input is in degrees.
  const PyValue th = TRY(math1("radians", TRY(item(inputs, "t"))));
  const std::array<PyValue, 3> args{a, b, th};
  return py_call(check, args);
}

// The three relations with the sine and cosine of t as written, at the
// solve's scale, where the float radians cannot carry the curvature's
// digits; nothing elsewhere.
std::optional<PyResult> reduced_residual(const PyValue& inputs, const PyValue& outputs) {
  PyResult a0 = item(inputs, "a"), b0 = item(inputs, "b"), t = item(inputs, "t");
  if (a0.is_error() || b0.is_error() || t.is_error()) return std::nullopt;
  const int k = curve_exponent(a0.value(), b0.value());
  const PyValue a = times_power_of_two(a0.value(), k), b = times_power_of_two(b0.value(), k);
  PyResult th = math1("radians", t.value());
  if (th.is_error() || !angle_loses_digits(a, b, th.value(), plain_trig(th.value()))) return std::nullopt;
  const std::optional<Trig> reduced = reduced_trig(t.value());
  if (!reduced) return std::nullopt;
  return ellipse_relations(scaled_ellipse_outputs(outputs, k), a, b, *reduced);
}

// The three relations where the solve split d^1.5 into a power of two: the
// first as k 2^-(e + k) d_s^1.5 against a b at the solve's scale 2^k, the
// others on the outputs as shown; nothing where the solve did not split.
std::optional<PyResult> split_residual(const PyValue& inputs, const PyValue& outputs) {
  PyResult a0 = item(inputs, "a"), b0 = item(inputs, "b"), t = item(inputs, "t");
  if (a0.is_error() || b0.is_error() || t.is_error()) return std::nullopt;
  const int k = curve_exponent(a0.value(), b0.value());
  const PyValue a = times_power_of_two(a0.value(), k), b = times_power_of_two(b0.value(), k);
  PyResult th = math1("radians", t.value());
  if (th.is_error()) return std::nullopt;
  Trig trig = plain_trig(th.value());
  if (angle_loses_digits(a, b, th.value(), trig)) {
    const std::optional<Trig> reduced = reduced_trig(t.value());
    if (!reduced) return std::nullopt;
    trig = *reduced;
  }
  PyResult d = ellipse_speed_squared(a, b, trig);
  if (d.is_error()) return std::nullopt;
  PyResult cubed = py_pow(d.value(), num(1.5));
  if (cubed.is_error()) return std::nullopt;
  const std::optional<SplitQuotient> q = split_quotient(a, b, trig, cubed.value());
  if (!q) return std::nullopt;
  return [&]() -> PyResult {
    const PyValue k_out = TRY(item(outputs, "curvature"));
    const PyValue k_d = num(float_operand(times_power_of_two(k_out, -q->exponent - k)).value_or(NAN) *
                            std::pow(q->speed, 1.5));
    const PyValue rk = TRY(py_mul(TRY(item(outputs, "radius_of_curvature")), k_out));
    const PyValue xa = TRY(py_pow(TRY(py_truediv(TRY(item(outputs, "x")), a0.value())), integer(2)));
    const PyValue yb = TRY(py_pow(TRY(py_truediv(TRY(item(outputs, "y")), b0.value())), integer(2)));
    const PyValue on_ellipse = TRY(py_add(xa, yb));
    return max_rel_diff_of({{k_d, num(q->product)}, {rk, num(1.0)}, {on_ellipse, num(1.0)}});
  }();
}

}  // namespace

PyResult run_check_ellipse_curvature(PyValue inputs, PyValue outputs) {
  PyResult plain = ellipse_curvature_residual(inputs, outputs, 0);
  if (stopped_on_work(plain)) return plain;
  // A speed whose cube left the normal floats at the solve's scale: the
  // relations as the solve split it.
  if (std::optional<PyResult> split = uncounted([&] { return split_residual(inputs, outputs); })) {
    if (within_threshold(plain) && within_threshold(*split)) return plain;
    return std::move(*split);
  }
  // A parameter whose float radians cannot carry the curvature's digits: the
  // relations on them pass a curvature wrong in the same way, so they are
  // judged with the sine and cosine of t as written; a plain pass stands
  // when that judgement agrees.
  if (std::optional<PyResult> reduced = uncounted([&] { return reduced_residual(inputs, outputs); })) {
    if (within_threshold(plain) && within_threshold(*reduced)) return plain;
    return std::move(*reduced);
  }
  if (!takes_second_look(plain)) return plain;
  // Semi-axes whose squares leave the normal floats: judged again at the
  // scale the solve took them.
  const int k = curve_exponent(TRY(item(inputs, "a")), TRY(item(inputs, "b")));
  if (k == 0) return plain;
  return uncounted([&] { return ellipse_curvature_residual(inputs, outputs, k); });
}

// ---- curvature_of_graph ----

namespace {

// The most coefficients accepted: degree 10.
constexpr std::int64_t kMaxCoefficients = 11;

// |y''| / (1 + y'^2)^(3/2), the square a product and the int 1 on the left.
PyResult graph_curvature(const PyValue& second, const PyValue& slope) {
  const PyValue bend = TRY(py_abs(second));
  const PyValue ss = TRY(py_mul(slope, slope));
  const PyValue den = TRY(py_pow(TRY(py_add(integer(1), ss)), num(1.5)));
  return py_truediv(bend, den);
}

}  // namespace

PyResult poly_derivative(const PyValue& coeffs) {
  const PyValue n = TRY(py_sub(TRY(py_len(coeffs)), integer(1)));
  const PyValue out = list_of({});
  // Every coefficient but the constant, times its power n - i.
  const PyValue head = TRY(py_getslice(coeffs, std::nullopt, -1, std::nullopt));
  PyIter it = TRY(py_iter(TRY(py_enumerate(head))));
  while (std::optional<PyValue> entry = py_iter_next(it)) {
    const auto [i, c] = TRY(unpack<2>(*entry));
    TRY(append(out, TRY(py_mul(c, TRY(py_sub(n, i))))));
  }
  if (py_truthy(out)) return out;
  return list_of({num(0.0)});
}

PyResult poly_eval(const PyValue& coeffs, const PyValue& x) {
  PyValue value = num(0.0);
  PyIter it = TRY(py_iter(coeffs));
  while (std::optional<PyValue> c = py_iter_next(it)) value = TRY(py_add(TRY(py_mul(value, x)), *c));
  return value;
}

namespace {

// The doubles of a coefficient list and of x0, when all are finite floats
// or ints.
std::optional<std::vector<double>> finite_doubles(const PyValue& list) {
  if (!list.is_list()) return std::nullopt;
  std::vector<double> out;
  for (const PyValue& v : list.list_items()) {
    const std::optional<double> d = float_operand(v);
    if (!d || !std::isfinite(*d)) return std::nullopt;
    out.push_back(*d);
  }
  return out;
}

// Whether the float derivatives at x0 may be off beyond the shown digits:
// each coefficient and x0 lie within 2^-53 of the decimals they print as,
// and Horner's rule rounds at each step, so p^(m)(x0) may be off by about
// (2n + 2) 2^-53 times the same derivative taken on |c| at |x0| (n the
// number of coefficients). Where that reaches 2^-46 of the derivative (its
// terms cancel: x0 near a multiple root, say), the shown slope and
// curvature could be wrong in any digit. The derivatives are formed as
// poly_derivative and poly_eval form them.
bool derivatives_lose_digits(const std::vector<double>& c, double x) {
  const std::size_t n = c.size();
  if (n < 2) return false;
  double slope = 0.0, second = 0.0, slope_terms = 0.0, second_terms = 0.0;
  const double ax = std::fabs(x);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double p = static_cast<double>(n - 1 - i);
    const double d1 = c[i] * p;
    slope = slope * x + d1;
    slope_terms = slope_terms * ax + std::fabs(d1);
    if (i + 2 < n) {
      const double d2 = c[i] * p * (p - 1.0);
      second = second * x + d2;
      second_terms = second_terms * ax + std::fabs(d2);
    }
  }
  if (!std::isfinite(slope_terms) || !std::isfinite(second_terms)) return false;
  const double bound = static_cast<double>(2 * n + 2) * 0x1p-53;
  return bound * slope_terms > 0x1p-46 * std::fabs(slope) || bound * second_terms > 0x1p-46 * std::fabs(second);
}

// p'(x0) and p''(x0) on the rationals of the coefficients and x0 as
// written, each rounded once.
struct GraphDerivatives {
  double slope = 0.0;
  double second = 0.0;
};

std::optional<GraphDerivatives> exact_derivatives(const PyValue& coefficients, const PyValue& x0) {
  if (!coefficients.is_list()) return std::nullopt;
  const std::optional<mpq_class> x = decimal_rational(x0);
  if (!x) return std::nullopt;
  const std::size_t n = coefficients.list_items().size();
  mpq_class slope(0), second(0);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::optional<mpq_class> c = decimal_rational(coefficients.list_items()[i]);
    if (!c) return std::nullopt;
    const long p = static_cast<long>(n - 1 - i);
    slope = slope * *x + *c * p;
    if (i + 2 < n) second = second * *x + *c * (p * (p - 1));
  }
  const GraphDerivatives d{mpq_to_nearest_double(slope), mpq_to_nearest_double(second)};
  if (!std::isfinite(d.slope) || !std::isfinite(d.second)) return std::nullopt;
  return d;
}

// The exact derivatives where the float ones may be off beyond the shown
// digits; nothing elsewhere.
std::optional<GraphDerivatives> derivatives_to_take_exactly(const PyValue& coefficients, const PyValue& x0) {
  const std::optional<std::vector<double>> c = finite_doubles(coefficients);
  const std::optional<double> x = float_operand(x0);
  if (!c || !x || !std::isfinite(*x) || !derivatives_lose_digits(*c, *x)) return std::nullopt;
  return exact_derivatives(coefficients, x0);
}

}  // namespace

PyResult curvature_of_graph(PyValue coefficients, PyValue x0) {
  // Every coefficient converted and checked, in order, then x0.
  {
    const PyValue checked = list_of({});
    PyIter it = TRY(py_iter(coefficients));
    while (std::optional<PyValue> c = py_iter_next(it))
      TRY(append(checked, TRY(require_finite(TRY(py_float(*c)), text("coefficients")))));
    coefficients = checked;
  }
  x0 = TRY(require_finite(x0, text("x0")));
  // Leading zeros count: the limit is on the list, not the true degree.
  if (py_truthy(TRY(py_lt(integer(kMaxCoefficients), TRY(py_len(coefficients))))))
    return refuse(std::string(msg::polynomial_too_long));
  // The second derivative is derived twice from the coefficients.
  const PyValue d1 = TRY(poly_derivative(coefficients));
  const PyValue d2 = TRY(poly_derivative(TRY(poly_derivative(coefficients))));
  // The slope, the second derivative and the curvature at x0.
  PyValue slope = TRY(poly_eval(d1, x0));
  PyValue second = TRY(poly_eval(d2, x0));
  // Terms that cancel at x0: the same steps, with the derivatives taken
  // exactly on the coefficients and x0 as written.
  if (const std::optional<GraphDerivatives> exact = derivatives_to_take_exactly(coefficients, x0)) {
    slope = num(exact->slope);
    second = num(exact->second);
  }
  const PyValue curvature = TRY(graph_curvature(second, slope));
  // A slope whose (1 + y'^2)^(3/2) is beyond the largest float: the curvature
  // would come out 0.0, a straight stretch, for a graph that bends; its
  // radius |y'|^3 / |y''| is beyond the floats unless y'' is as large.
  // Judged on doubles, as a choice of answer rather than a step.
  // A second derivative beyond the floats (infinity, or NaN from the
  // differences of such terms) bounds no curvature at all.
  if (!std::isfinite(float_operand(second).value_or(0.0)))
    return refuse_beyond_float("coefficients and x0", "second derivative", msg::graph_second_bound);
  const double s = float_operand(slope).value_or(0.0);
  if (!std::isfinite(std::pow(1.0 + s * s, 1.5)) && !py_eq(second, integer(0)))
    return refuse_beyond_float("coefficients and x0", "radius of curvature", msg::graph_slope_bound);
  // A straight stretch has no radius of curvature (None, not infinity).
  const PyValue radius = py_truthy(curvature) ? TRY(py_truediv(integer(1), curvature)) : PyValue::none();
  // A curvature so small (or underflowing to 0.0 where the graph bends) that
  // its radius is beyond the floats, not absent.
  if ((radius.is_none() && !py_eq(second, integer(0))) || (!radius.is_none() && !is_finite_float(radius)))
    return refuse_beyond_float("coefficients and x0", "radius of curvature", msg::graph_radius_bound);
  return result_dict({{"curvature", curvature}, {"radius_of_curvature", radius}, {"slope", slope}});
}

namespace {

// The coefficients with the constant term replaced by 0.0.
PyValue without_constant(const PyValue& c) {
  if (!c.is_list() || c.list_items().empty()) return c;
  std::vector<PyValue> items = c.list_items();
  items.back() = num(0.0);
  return list_of(std::move(items));
}

// p(x) of the check's coefficients, as the function value that the
// finite difference calls.
PyValue polynomial_function(PyValue c) {
  return py_function_new([c = std::move(c)](std::span<const PyValue> args) -> PyResult {
    TRY(expect_arguments<1>(args, "curvature_of_graph_nested1"));
    return poly_eval(c, args[0]);
  });
}

}  // namespace

namespace {

PyResult graph_residual(const PyValue& inputs, const PyValue& outputs) {
  // The coefficients as floats, not checked again.
  const PyValue c = list_of({});
  {
    PyIter it = TRY(py_iter(TRY(item(inputs, "coefficients"))));
    while (std::optional<PyValue> v = py_iter_next(it)) TRY(append(c, TRY(py_float(*v))));
  }
  const PyValue x0 = TRY(item(inputs, "x0"));
  // The step grows with |x0| so that x0 + h differs from x0.
  const frame::Values step_scale{num(1.0), TRY(py_abs(x0))};
  const PyValue h = TRY(py_mul(num(0.001), TRY(py_min_max(step_scale, true))));
  // The exact slope at x0, and p as a function for the differences. The
  // differences take p without its constant term, which no derivative sees:
  // a constant far larger than the bend over the steps (y = x^2 + 1e7) would
  // leave only its rounding in them.
  const PyValue dp = TRY(poly_eval(TRY(poly_derivative(c)), x0));
  const PyValue p = polynomial_function(without_constant(c));
  // The five-point second difference, summed left to right:
  // (-p(x0 + 2h) + 16 p(x0 + h) - 30 p(x0) + 16 p(x0 - h) - p(x0 - 2h)) / (12 h h).
  PyValue fd = TRY(py_neg(TRY(call1(p, TRY(py_add(x0, TRY(py_mul(integer(2), h))))))));
  fd = TRY(py_add(fd, TRY(py_mul(integer(16), TRY(call1(p, TRY(py_add(x0, h))))))));
  fd = TRY(py_sub(fd, TRY(py_mul(integer(30), TRY(call1(p, x0))))));
  fd = TRY(py_add(fd, TRY(py_mul(integer(16), TRY(call1(p, TRY(py_sub(x0, h))))))));
  fd = TRY(py_sub(fd, TRY(call1(p, TRY(py_sub(x0, TRY(py_mul(integer(2), h))))))));
  const PyValue divisor = TRY(py_mul(TRY(py_mul(integer(12), h)), h));
  const PyValue fd2 = TRY(py_truediv(fd, divisor));
  // The finite difference must confirm the curvature to 1e-4 (relative
  // above 1) before the exact comparisons count.
  const PyValue k_fd = TRY(graph_curvature(fd2, dp));
  const std::array<PyValue, 2> tolerance_scale{num(1.0), k_fd};
  const PyValue tolerance = TRY(py_mul(num(0.0001), TRY(py_min_max(tolerance_scale, true))));
  const PyValue miss = TRY(py_abs(TRY(py_sub(TRY(item(outputs, "curvature")), k_fd))));
  if (py_truthy(TRY(py_lt(tolerance, miss)))) return num(1.0);
  // The exact second derivative against the curvature times (1 + y'^2)^(3/2).
  const PyValue second = TRY(poly_eval(TRY(poly_derivative(TRY(poly_derivative(c)))), x0));
  const PyValue slope = TRY(item(outputs, "slope"));
  const PyValue k = TRY(item(outputs, "curvature"));
  const PyValue scaled = TRY(py_mul(k, TRY(py_pow(TRY(py_add(integer(1), TRY(py_mul(dp, dp)))), num(1.5)))));
  PyValue r = TRY(max_rel_diff(tuple_of({pair(slope, dp), pair(scaled, TRY(py_abs(second)))})));
  // The radius only where there is one.
  if (py_truthy(TRY(item(outputs, "curvature")))) {
    const PyValue radius = TRY(item(outputs, "radius_of_curvature"));
    const PyValue rk = TRY(py_mul(radius, TRY(item(outputs, "curvature"))));
    const frame::Values both{r, TRY(rel_diff(rk, num(1.0)))};
    r = TRY(py_min_max(both, true));
  }
  return r;
}

// How far the shown slope, curvature and radius are from those of the exact
// derivatives (shown_digits_error; the curvature and the radius formed from
// the rounded derivatives, a few units in the last place from the exact
// ones): a straight stretch shows a curvature of 0.0 and no radius.
double graph_error(const PyValue& outputs, const GraphDerivatives& exact) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  if (!outputs.is_dict()) return kNan;
  const PyValue* slope = nullptr;
  const PyValue* curvature = nullptr;
  const PyValue* radius = nullptr;
  for (const auto& [k, v] : outputs.dict_pairs()) {
    if (!k.is_str()) continue;
    if (k.as_str() == "slope") slope = &v;
    if (k.as_str() == "curvature") curvature = &v;
    if (k.as_str() == "radius_of_curvature") radius = &v;
  }
  if (slope == nullptr || curvature == nullptr || radius == nullptr) return kNan;
  const double k = std::fabs(exact.second) / std::pow(1.0 + exact.slope * exact.slope, 1.5);
  const double e_slope = shown_digits_error(*slope, exact.slope);
  if (k == 0.0) {
    const bool straight = float_operand(*curvature) == std::optional<double>(0.0) && radius->is_none();
    return worst_error({e_slope, straight ? 0.0 : 1.0});
  }
  return worst_error({e_slope, shown_digits_error(*curvature, k), shown_digits_error(*radius, 1.0 / k)});
}

}  // namespace

PyResult check_curvature_of_graph(PyValue inputs, PyValue outputs) {
  PyResult plain = graph_residual(inputs, outputs);
  if (stopped_on_work(plain)) return plain;
  // Terms that cancel at x0: the float differences and derivatives above
  // carry the same error as the solve's, and pass a slope or a curvature
  // wrong in any digit; the shown values are judged against the exact
  // derivatives as well.
  const std::optional<GraphDerivatives> exact = uncounted([&]() -> std::optional<GraphDerivatives> {
    PyResult c = item(inputs, "coefficients");
    PyResult x0 = item(inputs, "x0");
    if (c.is_error() || x0.is_error()) return std::nullopt;
    return derivatives_to_take_exactly(c.value(), x0.value());
  });
  if (!exact) return plain;
  return exact_verdict(std::move(plain), graph_error(outputs, *exact));
}

// ---- parabola_arc_length ----

namespace {

// F(u) = (u sqrt(1 + u^2) + asinh u) / 2, an antiderivative of sqrt(1 + u^2).
PyValue antiderivative_function() {
  return py_function_new([](std::span<const PyValue> args) -> PyResult {
    TRY(expect_arguments<1>(args, "parabola_arc_length_nested1"));
    const PyValue& u = args[0];
    const PyValue root = TRY(math1("sqrt", TRY(py_add(integer(1), TRY(py_mul(u, u))))));
    const PyValue u_root = TRY(py_mul(u, root));
    const PyValue sum = TRY(py_add(u_root, TRY(math1("asinh", u))));
    return py_truediv(sum, integer(2));
  });
}

// The 10-point Gauss-Legendre rule on [-1, 1]: the positive nodes with their
// weights. These literals are the rule's table as it is used, not the
// doubles nearest to the exact nodes and weights (five differ in the last
// places), so the quadrature's digits stay what they are.
constexpr double kGaussLegendre[5][2] = {
    {0.9739065285171717, 0.0666713443086881}, {0.8650633666889845, 0.1494513491505806},
    {0.6794095682990244, 0.219086362515982},  {0.4333953941292472, 0.2692667193099963},
    {0.1488743389816312, 0.2955242247147529},
};
constexpr std::int64_t kPanels = 64;

// [(-t, w) for (t, w) in rows].
PyResult negated_nodes(const PyValue& rows) {
  const PyValue out = list_of({});
  PyIter it = TRY(py_iter(rows));
  while (std::optional<PyValue> row = py_iter_next(it)) {
    const auto [t, w] = TRY(unpack<2>(*row));
    TRY(append(out, pair(TRY(py_neg(t)), w)));
  }
  return out;
}

// How far rise = f1 - f0 has cancelled: |f1| + |f0| over |rise| (0 for
// values that are no finite floats). Above 64 its rounding error may reach
// the shown digits (2^-47 of it and more).
double cancellation(const PyValue& f1, const PyValue& f0, const PyValue& rise) {
  const std::optional<double> a = float_operand(f1), b = float_operand(f0), r = float_operand(rise);
  if (!a || !b || !r || !std::isfinite(*a) || !std::isfinite(*b)) return 0.0;
  const double terms = std::fabs(*a) + std::fabs(*b);
  return terms > 64.0 * std::fabs(*r) ? terms / std::fabs(*r) : 0.0;
}

// Whether the float difference x1 - x0 may be off beyond the shown digits:
// each float lies within 2^-53 of the decimal it prints as, so the
// difference of two close ones within 2^-52 max(|x0|, |x1|) of the
// difference of the decimals, beyond 2^-46 of it where the interval is
// shorter than 2^-6 of its ends' magnitude.
bool interval_loses_digits(const PyValue& x0, const PyValue& x1) {
  const std::optional<double> p = float_operand(x0), q = float_operand(x1);
  if (!p || !q || !std::isfinite(*p) || !std::isfinite(*q)) return false;
  return std::fabs(*q - *p) < 0x1p-6 * std::fmax(std::fabs(*p), std::fabs(*q));
}

// Whether the float slope u = 2 a x + b may be off beyond the shown digits:
// its terms nearly cancel (the vertex near x), below 2^-6 of their sum.
bool slope_loses_digits(const PyValue& a, const PyValue& b, const PyValue& x) {
  const std::optional<double> p = float_operand(a), q = float_operand(b), r = float_operand(x);
  if (!p || !q || !r) return false;
  const double term = 2.0 * *p * *r;
  const double u = term + *q;
  if (!std::isfinite(term) || !std::isfinite(u)) return false;
  return std::fabs(u) < 0x1p-6 * (std::fabs(term) + std::fabs(*q));
}

// x1 - x0 on the decimals the two print as, rounded once, standing for the
// subtraction and its work step.
PyResult decimal_difference(const PyValue& x1, const PyValue& x0) {
  TRY(work_tick());
  const std::optional<mpq_class> p = decimal_rational(x1), q = decimal_rational(x0);
  if (!p || !q) return py_sub(x1, x0);
  return num(mpq_to_nearest_double(*p - *q));
}

// x1 - x0: on the decimals where the floats' difference cannot carry the
// shown digits.
PyResult interval_difference(const PyValue& x1, const PyValue& x0) {
  if (interval_loses_digits(x0, x1)) return decimal_difference(x1, x0);
  return py_sub(x1, x0);
}

// 2 a x + b on the decimals, rounded once; nothing for an input that is no
// finite float or int.
std::optional<double> decimal_slope(const PyValue& a, const PyValue& b, const PyValue& x) {
  const std::optional<mpq_class> p = decimal_rational(a), q = decimal_rational(b), r = decimal_rational(x);
  if (!p || !q || !r) return std::nullopt;
  return mpq_to_nearest_double(2 * *p * *r + *q);
}

// F(u1) - F(u0) for slopes of one sign that lie close together, without the
// difference of two values of F: with d = u1 - u0 taken as 2 a (x1 - x0) and
// r = sqrt(1 + u^2),
//   u1 r1 - u0 r0 = d r1 + u0 d (u0 + u1) / (r0 + r1),
//   asinh u1 - asinh u0 = log1p((d + d (u0 + u1) / (r0 + r1)) / (u0 + r0)),
// on slopes made non-negative (F is odd), where no term cancels.
PyResult close_slopes_rise(const PyValue& a, const PyValue& x0, const PyValue& x1, PyValue u0, PyValue u1) {
  PyValue d = TRY(py_mul(TRY(py_mul(integer(2), a)), TRY(interval_difference(x1, x0))));
  const bool negative = py_truthy(TRY(py_lt(u0, integer(0))));
  if (negative) {
    u0 = TRY(py_neg(u0));
    u1 = TRY(py_neg(u1));
    d = TRY(py_neg(d));
  }
  const PyValue r0 = TRY(math1("sqrt", TRY(py_add(integer(1), TRY(py_mul(u0, u0))))));
  const PyValue r1 = TRY(math1("sqrt", TRY(py_add(integer(1), TRY(py_mul(u1, u1))))));
  const PyValue spread = TRY(py_truediv(TRY(py_mul(d, TRY(py_add(u0, u1)))), TRY(py_add(r0, r1))));
  const PyValue products = TRY(py_add(TRY(py_mul(d, r1)), TRY(py_mul(u0, spread))));
  const PyValue logs = TRY(math1("log1p", TRY(py_truediv(TRY(py_add(d, spread)), TRY(py_add(u0, r0))))));
  const PyValue rise = TRY(py_truediv(TRY(py_add(products, logs)), integer(2)));
  return negative ? py_neg(rise) : PyResult(rise);
}

}  // namespace

PyResult parabola_arc_length(PyValue a, PyValue b, PyValue x0, PyValue x1, PyValue c) {
  // 1. Every input is checked, c too although it does not take part.
  a = TRY(require_finite(a, text("a")));
  b = TRY(require_finite(b, text("b")));
  x0 = TRY(require_finite(x0, text("x0")));
  x1 = TRY(require_finite(x1, text("x1")));
  c = TRY(require_finite(c, text("c")));
  // 2. Exact: 0.0 and -0.0 are the same point.
  if (py_eq(x0, x1)) return refuse(std::string(msg::empty_interval));
  // 3. A straight line: sqrt(1 + b^2) |x1 - x0|.
  // A short interval far from 0 takes x1 - x0 on the decimals, whose
  // floats' difference keeps too few digits.
  if (py_eq(a, integer(0))) {
    const PyValue slant = TRY(math1("sqrt", TRY(py_add(integer(1), TRY(py_mul(b, b))))));
    const PyValue length = TRY(py_mul(slant, TRY(py_abs(TRY(interval_difference(x1, x0))))));
    return result_dict({{"length", length}});
  }
  // 4. u = 2 a x + b is the slope; the length is (F(u1) - F(u0)) / (2 a),
  // whose sign abs removes (either order of x0, x1, either sign of a).
  PyValue u0 = TRY(py_add(TRY(py_mul(TRY(py_mul(integer(2), a)), x0)), b));
  PyValue u1 = TRY(py_add(TRY(py_mul(TRY(py_mul(integer(2), a)), x1)), b));
  // Slopes whose floats keep too few digits (an interval too short for its
  // ends' floats, or terms that nearly cancel near the vertex): the same
  // steps, on the slopes of the decimals.
  if (interval_loses_digits(x0, x1) || slope_loses_digits(a, b, x0) || slope_loses_digits(a, b, x1)) {
    const std::optional<double> v0 = decimal_slope(a, b, x0), v1 = decimal_slope(a, b, x1);
    if (v0 && v1 && std::isfinite(*v0) && std::isfinite(*v1)) {
      u0 = num(*v0);
      u1 = num(*v1);
    }
  }
  // Slopes equal in floats (a slope 2 a x that underflows beside b, say):
  // the arc is straight to the floats' precision, and the difference of F
  // would lose it all.
  if (py_eq(u0, u1)) {
    const PyValue slant = TRY(math1("sqrt", TRY(py_add(integer(1), TRY(py_mul(u0, u0))))));
    return result_dict({{"length", TRY(py_mul(slant, TRY(py_abs(TRY(interval_difference(x1, x0))))))}});
  }
  const PyValue F = antiderivative_function();
  const PyValue f1 = TRY(call1(F, u1));
  const PyValue f0 = TRY(call1(F, u0));
  PyValue rise = TRY(py_sub(f1, f0));
  // A difference of F that cancelled: the rise without it, in its own steps
  // where it cancelled beyond 2e5; below that, standing for the subtraction
  // already counted.
  const double cancelled = cancellation(f1, f0, rise);
  if (cancelled > 2e5) {
    rise = TRY(close_slopes_rise(a, x0, x1, u0, u1));
  } else if (cancelled > 0.0) {
    rise = TRY(uncounted([&] { return close_slopes_rise(a, x0, x1, u0, u1); }));
  }
  const PyValue q = TRY(py_truediv(rise, TRY(py_mul(integer(2), a))));
  return result_dict({{"length", TRY(py_abs(q))}});
}

namespace {

// The counted steps of the quadrature: per panel its midpoint (a sum, a
// product, a sum) and its share of the total (a product, a quotient, a sum),
// and per node x (a product, a quotient, a sum), the slope (two products and
// a sum), 1 + slope ** 2 and the weighted root.
constexpr std::uint64_t kStepsPerPanel = (3 + 3) * kOperatorSteps;
constexpr std::uint64_t kStepsPerNode = (3 + 3 + 1 + 1) * kOperatorSteps;
constexpr std::size_t kNodes = 10;

// The Gauss-Legendre nodes in the counted loop's order: the negated ones,
// then their negations.
std::array<std::array<double, 2>, kNodes> ordered_nodes() {
  std::array<std::array<double, 2>, kNodes> nodes{};
  for (std::size_t i = 0; i < 5; ++i) {
    nodes[i] = {-kGaussLegendre[i][0], kGaussLegendre[i][1]};
    nodes[i + 5] = {-nodes[i][0], kGaussLegendre[i][1]};
  }
  return nodes;
}

// The panels of the check natively: every value by the same IEEE operations
// on the same operands as the counted loop (an int operand as its double, 2a
// as 2.0 * a, which is exact for an int of at most 2^52), each panel's terms
// summed as sum() sums floats, and the panels added in order. None when the
// stretches are off, when an operand is not a float or such an int (h always
// comes out a float), or when a value is not finite, which the counted loop
// then meets as it always did. Takes no work step.
std::optional<double> panels_total_native(const PyValue& a_value, const PyValue& b_value, const PyValue& lo_value,
                                          const PyValue& h_value) {
  if (!native_stretches || !h_value.is_float()) return std::nullopt;
  constexpr std::int64_t kDoubledExactly = std::int64_t{1} << 52;
  if (a_value.is_int() && (a_value.as_int() < -kDoubledExactly || a_value.as_int() > kDoubledExactly)) {
    return std::nullopt;
  }
  const std::optional<double> a = float_operand(a_value);
  const std::optional<double> b = float_operand(b_value);
  const std::optional<double> lo = float_operand(lo_value);
  if (!a || !b || !lo) return std::nullopt;
  const double h = h_value.as_float();
  const double two_a = 2.0 * *a;
  static const std::array<std::array<double, 2>, kNodes> nodes = ordered_nodes();
  double total = 0.0;
  for (std::int64_t k = 0; k < kPanels; ++k) {
    const double mid = *lo + (static_cast<double>(k) + 0.5) * h;
    std::array<double, kNodes> terms;
    for (std::size_t i = 0; i < kNodes; ++i) {
      const double x = mid + nodes[i][0] * h / 2.0;
      const std::optional<double> slope_sq = float_square(two_a * x + *b);
      if (!slope_sq) return std::nullopt;
      terms[i] = nodes[i][1] * std::sqrt(1.0 + *slope_sq);
      if (!std::isfinite(terms[i])) return std::nullopt;
    }
    total = total + float_sum(terms) * h / 2.0;
  }
  if (!std::isfinite(total)) return std::nullopt;
  return total;
}

}  // namespace

namespace {

// The length by the same rule over the slope's angle t = asinh(2 a x + b):
// ds = cosh(t)^2 dt / (2 |a|), smooth where sqrt(1 + u^2) turns sharply at
// the vertex of a narrow parabola, which panels in x cannot follow.
PyResult length_over_slope_angle(const PyValue& a, const PyValue& b, const PyValue& x0, const PyValue& x1,
                                 const std::vector<PyValue>& nodes) {
  const auto angle = [&](const PyValue& x) -> PyResult {
    return math1("asinh", TRY(py_add(TRY(py_mul(TRY(py_mul(integer(2), a)), x)), b)));
  };
  const PyValue t0 = TRY(angle(x0));
  const PyValue t1 = TRY(angle(x1));
  const PyValue h = TRY(py_truediv(TRY(py_sub(t1, t0)), integer(kPanels)));
  PyValue total = num(0.0);
  for (std::int64_t k = 0; k < kPanels; ++k) {
    const PyValue mid = TRY(py_add(t0, TRY(py_mul(TRY(py_add(integer(k), num(0.5))), h))));
    std::vector<PyValue> terms;
    terms.reserve(nodes.size());
    for (const PyValue& node : nodes) {
      const auto [t, w] = TRY(unpack<2>(node));
      const PyValue c = TRY(math1("cosh", TRY(py_add(mid, TRY(py_truediv(TRY(py_mul(t, h)), integer(2)))))));
      terms.push_back(TRY(py_mul(w, TRY(py_mul(c, c)))));
    }
    const PyValue s = TRY(py_sum(list_of(std::move(terms))));
    total = TRY(py_iadd(total, TRY(py_truediv(TRY(py_mul(s, h)), integer(2)))));
  }
  return py_abs(TRY(py_truediv(total, TRY(py_mul(integer(2), a)))));
}

// The reported length against the quadrature in x.
PyResult parabola_residual_over_x(const PyValue& inputs, const PyValue& outputs, const std::vector<PyValue>& nodes) {
  // c is not read: it does not change the length.
  const PyValue a = TRY(item(inputs, "a"));
  const PyValue b = TRY(item(inputs, "b"));
  const PyValue x0 = TRY(item(inputs, "x0"));
  const PyValue x1 = TRY(item(inputs, "x1"));
  // Equal panels over the interval in increasing order.
  const std::array<PyValue, 2> ends{x0, x1};
  const PyValue lo = TRY(py_min_max(ends, false));
  const PyValue hi = TRY(py_min_max(ends, true));
  const PyValue n = integer(kPanels);
  const PyValue h = TRY(py_truediv(TRY(py_sub(hi, lo)), n));
  if (const std::optional<double> native = panels_total_native(a, b, lo, h);
      native && take_work(kPanels * (kStepsPerPanel + kNodes * kStepsPerNode))) {
    return rel_diff(TRY(item(outputs, "length")), num(*native));
  }
  PyValue total = num(0.0);
  // Each panel's sum is the runtime's sum (compensated over floats).
  for (std::int64_t k = 0; k < kPanels; ++k) {
    const PyValue mid = TRY(py_add(lo, TRY(py_mul(TRY(py_add(integer(k), num(0.5))), h))));
    std::vector<PyValue> terms;
    terms.reserve(nodes.size());
    for (const PyValue& node : nodes) {
      const auto [t, w] = TRY(unpack<2>(node));
      const PyValue x = TRY(py_add(mid, TRY(py_truediv(TRY(py_mul(t, h)), integer(2)))));
      const PyValue slope = TRY(py_add(TRY(py_mul(TRY(py_mul(integer(2), a)), x)), b));
      const PyValue root = TRY(math1("sqrt", TRY(py_add(integer(1), TRY(py_pow(slope, integer(2)))))));
      terms.push_back(TRY(py_mul(w, root)));
    }
    const PyValue s = TRY(py_sum(list_of(std::move(terms))));
    total = TRY(py_iadd(total, TRY(py_truediv(TRY(py_mul(s, h)), integer(2)))));
  }
  // The reported length against the quadrature's.
  return rel_diff(TRY(item(outputs, "length")), total);
}

}  // namespace

PyResult check_parabola_arc_length(PyValue inputs, PyValue outputs) {
  // The ten nodes: the five negative ones, then their negations.
  std::vector<PyValue> rows;
  for (const auto& [t, w] : kGaussLegendre) rows.push_back(pair(num(t), num(w)));
  const PyValue table = TRY(negated_nodes(list_of(std::move(rows))));
  TRY(py_iadd(table, TRY(negated_nodes(table))));
  const std::vector<PyValue> nodes = TRY(py_iter_collect(table));
  // Panels in x judge every length they resolve; panels in the slope's angle
  // judge the narrow parabolas whose vertex they cannot.
  PyResult plain = parabola_residual_over_x(inputs, outputs, nodes);
  if (within_threshold(plain)) return plain;
  const PyValue length = TRY(length_over_slope_angle(TRY(item(inputs, "a")), TRY(item(inputs, "b")),
                                                     TRY(item(inputs, "x0")), TRY(item(inputs, "x1")), nodes));
  return rel_diff(TRY(item(outputs, "length")), length);
}

// ---- helix_measures ----

namespace {

// r^2 + c^2 as r * r + c * c.
PyResult square_sum(const PyValue& r, const PyValue& c) {
  const PyValue rr = TRY(py_mul(r, r));
  return py_add(rr, TRY(py_mul(c, c)));
}

// The rise per radian: p / (2 pi).
PyResult rise_per_radian(const PyValue& p) { return py_truediv(p, TRY(py_mul(integer(2), pi()))); }

PyResult check_helix_measures(const PyValue& outputs, const PyValue& r, const PyValue& c) {
  // Each pair reads its output first and forms r^2 + c^2 anew.
  const PyValue k_out = TRY(item(outputs, "curvature"));
  const PyValue k = TRY(py_mul(k_out, TRY(square_sum(r, c))));
  const PyValue tau_out = TRY(item(outputs, "torsion"));
  const PyValue tau = TRY(py_mul(tau_out, TRY(square_sum(r, c))));
  const PyValue length_sq = TRY(py_pow(TRY(item(outputs, "length_per_turn")), integer(2)));
  const PyValue four_pi_sq = TRY(py_mul(integer(4), TRY(py_pow(pi(), integer(2)))));
  const PyValue length_ref = TRY(py_mul(four_pi_sq, TRY(square_sum(r, c))));
  return max_rel_diff_of({{k, r}, {tau, c}, {length_sq, length_ref}});
}

}  // namespace

PyResult helix_measures(PyValue radius, PyValue pitch) {
  const PyValue r_in = TRY(require_positive(radius, text("radius")));
  const PyValue p_in = TRY(require_finite(pitch, text("pitch")));
  // A radius and pitch beyond [2^-200, 2^200]: the helix scaled by a power of
  // two, as the ellipse is.
  const int k = curve_exponent(r_in, p_in);
  const PyValue r = times_power_of_two(r_in, k);
  const PyValue p = times_power_of_two(p_in, k);
  const PyValue c = TRY(rise_per_radian(p));
  // Zero only when both squares underflow; the division then fails (the
  // request computes nothing).
  const PyValue d = TRY(square_sum(r, c));
  const PyValue curvature = TRY(py_truediv(r, d));
  const PyValue torsion = TRY(py_truediv(c, d));
  // One turn unrolls into a right triangle of legs 2 pi r and p.
  const frame::Values legs{TRY(py_mul(TRY(py_mul(integer(2), pi())), r)), p};
  const PyValue length = TRY(py_math_hypot(legs));
  if (k == 0) return result_dict({{"curvature", curvature}, {"torsion", torsion}, {"length_per_turn", length}});
  const PyValue kappa = times_power_of_two(curvature, k);
  const PyValue tau = times_power_of_two(torsion, k);
  const PyValue turn = times_power_of_two(length, -k);
  if (!all_finite({&turn})) return refuse_beyond_float("radius and pitch", "length per turn", msg::helix_bound);
  if (!all_finite({&kappa, &tau})) return refuse_beyond_float("radius and pitch", "curvature", msg::helix_bound);
  return result_dict({{"curvature", kappa}, {"torsion", tau}, {"length_per_turn", turn}});
}

PyValue make_check_helix_measures(PyValue outputs) {
  return py_function_new([outputs = std::move(outputs)](std::span<const PyValue> args) -> PyResult {
    TRY(expect_arguments<2>(args, "check_helix_measures"));
    return check_helix_measures(outputs, args[0], args[1]);
  });
}

namespace {

PyResult helix_residual(const PyValue& inputs, const PyValue& outputs, int k) {
  const PyValue check =
      make_check_helix_measures(with_scaled(with_scaled(outputs, {"curvature", "torsion"}, -k), {"length_per_turn"}, k));
  // The bound values as they are; the solve has validated them.
  const PyValue r = times_power_of_two(TRY(item(inputs, "radius")), k);
  const PyValue p = times_power_of_two(TRY(item(inputs, "pitch")), k);
  const PyValue c = TRY(rise_per_radian(p));
  const std::array<PyValue, 2> args{r, c};
  return py_call(check, args);
}

}  // namespace

PyResult run_check_helix_measures(PyValue inputs, PyValue outputs) {
  PyResult plain = helix_residual(inputs, outputs, 0);
  if (!takes_second_look(plain)) return plain;
  // A radius and pitch whose squares leave the normal floats: judged again
  // at the scale the solve took them.
  const int k = curve_exponent(TRY(item(inputs, "radius")), TRY(item(inputs, "pitch")));
  if (k == 0) return plain;
  return uncounted([&] { return helix_residual(inputs, outputs, k); });
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"curvature_of_graph", solve_with<curvature_of_graph>, check_curvature_of_graph},
    {"ellipse_curvature", solve_with<ellipse_curvature>, run_check_ellipse_curvature},
    {"helix_measures", solve_with<helix_measures>, run_check_helix_measures},
    {"parabola_arc_length", solve_with<parabola_arc_length>, check_parabola_arc_length},
};

}  // namespace

std::span<const CapabilityProcedures> curves_procedures() { return kProcedures; }

}  // namespace merido
