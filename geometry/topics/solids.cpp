#include "geometry/topics/solids.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pymethods.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/magnitudes.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/real.hpp"

namespace merido {

using namespace frame;

namespace {



// A check closure: a function value holding one captured value, the dict of
// rounded outputs. It takes N positional parameters; a parameter without an
// argument reads None and surplus arguments are ignored.
using ClosureBody = PyResult (*)(const PyValue& outputs, std::span<const PyValue> params);

template <std::size_t N>
PyValue check_closure(PyValue outputs, ClosureBody body) {
  return py_function_new([outputs = std::move(outputs), body](std::span<const PyValue> args) -> PyResult {
    std::array<PyValue, N> params;
    for (std::size_t i = 0; i < N && i < args.size(); ++i) params[i] = args[i];
    return body(outputs, params);
  });
}

// The closure form of a check: the closure is made over the outputs, the
// parameters' values are read from the inputs by name in parameter order (an
// error there is the check's error) and passed positionally; the closure is
// released once it has answered.
template <std::size_t N>
PyResult call_check_closure(const PyValue& closure, const PyValue& inputs,
                            const std::array<std::string_view, N>& names) {
  std::array<PyValue, N> args;
  for (std::size_t i = 0; i < N; ++i) args[i] = TRY(item(inputs, names[i]));
  return py_call(closure, args);
}

}  // namespace

namespace {

// A solid whose measures leave the float range: an overflow on the way, or a
// measure that came out infinite, is refused with the inputs that keep every
// measure in range; any other result passes unchanged. `keys` are the
// outputs, the first of them the volume.
PyResult within_float_range(PyResult measures, std::initializer_list<std::string_view> keys, std::string_view inputs,
                            std::string_view bound) {
  if (measures.is_error()) {
    if (measures.error().kind != PyErrorKind::Overflow) return measures;
    return refuse_beyond_float(inputs, *keys.begin(), bound);
  }
  for (std::string_view key : keys) {
    const PyValue v = TRY(item(measures.value(), key));
    if (v.is_float() && !std::isfinite(v.as_float())) {
      std::string quantity(key);
      std::replace(quantity.begin(), quantity.end(), '_', ' ');
      return refuse_beyond_float(inputs, quantity, bound);
    }
  }
  return measures;
}

// The sphere's radius is scaled when it lies outside [2^-256, 2^256]:
// inside, no measure (a volume 4 pi r^3 / 3) nor any value on the way to it
// leaves the normal floats, and outside, the scaled sphere keeps them there.
// Each measure is then scaled back by the power of its degree, rounded once.
// A plain volume overflows on the way to it while the volume itself is still
// a float (4 pi r^3 before its division by 3, for radii from 2.4e102 to
// 3.5e102), and at a scale within 2^256 it does not, so that only a measure
// beyond the floats is refused.
constexpr int kSolidRange = 256;

// ---- lengths with exponents of their own ----
//
// A solid of two or three lengths may have them many orders of magnitude
// apart (a radius of 1e-18 and a height of 1e160), and then a product on the
// way to a measure leaves the floats while the measure does not: pi r r
// underflows where pi r r h is 5.3e124, and no one power-of-two scale of the
// whole figure keeps every product in range. So their formulas run on Wide
// values, a float mantissa (0, or of magnitude in [0.5, 1)) with an exponent
// of its own. Each step is the same runtime operation on the mantissas,
// counted as it always is, with the exponents added, subtracted or aligned
// beside it (counting nothing: they stand for no step, only for the scale of
// each value). A product, quotient, sum or square root of normal floats has
// the same significand at any power-of-two scale, so wherever the plain
// formula stays within the normal floats every measure comes out the same
// bits, and elsewhere it is the plain formula's value with an unbounded
// exponent, rounded once when it becomes a float again.
struct Wide {
  PyValue m;
  long e = 0;
};

// The exponents stay far inside long; ldexp takes an int.
constexpr long kWideExponentLimit = 1L << 20;

Wide wide_of_double(double v, long e) {
  if (v == 0.0 || !std::isfinite(v)) return {num(v), 0};
  int k = 0;
  const double f = std::frexp(v, &k);
  return {num(f), std::clamp(e + k, -kWideExponentLimit, kWideExponentLimit)};
}

// A runtime float result at the exponent e.
Wide wide_at(const PyValue& x, long e) { return wide_of_double(x.as_float(), e); }

// The nearest value of 53 bits to an exact rational, at any exponent.
Wide wide_of_rational(const mpq_class& q) {
  if (sgn(q) == 0) return {num(0.0), 0};
  // |q| lies within a factor 2 of 2^e.
  const long e = static_cast<long>(mpz_sizeinbase(q.get_num_mpz_t(), 2)) -
                 static_cast<long>(mpz_sizeinbase(q.get_den_mpz_t(), 2));
  mpq_class at_one = q;
  if (e > 0) mpq_div_2exp(at_one.get_mpq_t(), at_one.get_mpq_t(), static_cast<unsigned long>(e));
  if (e < 0) mpq_mul_2exp(at_one.get_mpq_t(), at_one.get_mpq_t(), static_cast<unsigned long>(-e));
  return wide_of_double(mpq_to_nearest_double(at_one), e);
}

// A constant or a validated length. A subnormal length carries a few bits
// only, far from the decimal it prints as (5e-324 is 4.94e-324): it is taken
// as that decimal, to 53 bits.
Wide wide(const PyValue& x) {
  const std::optional<double> v = float_operand(x);
  if (!v) return {x, 0};
  if (*v != 0.0 && !std::isnormal(*v)) {
    if (const std::optional<mpq_class> q = decimal_rational(x)) return wide_of_rational(*q);
  }
  return wide_of_double(*v, 0);
}

// The float of a Wide value: beyond the floats infinite, below them a
// subnormal or 0, rounded once.
PyValue narrow(const Wide& x) {
  if (!x.m.is_float()) return x.m;
  return num(std::ldexp(x.m.as_float(), static_cast<int>(x.e)));
}

PyResultOf<Wide> mul(const Wide& x, const Wide& y) { return wide_at(TRY(py_mul(x.m, y.m)), x.e + y.e); }
PyResultOf<Wide> div(const Wide& x, const Wide& y) { return wide_at(TRY(py_truediv(x.m, y.m)), x.e - y.e); }

// The two mantissas at the larger exponent (a 0 takes the other's): a
// mantissa shifted below the normal floats is below 2^-1000 of the other,
// where it cannot move the other's rounding.
std::pair<std::array<PyValue, 2>, long> aligned(const Wide& x, const Wide& y) {
  const bool x_zero = x.m.is_float() && x.m.as_float() == 0.0;
  const bool y_zero = y.m.is_float() && y.m.as_float() == 0.0;
  const long e = x_zero ? y.e : (y_zero ? x.e : std::max(x.e, y.e));
  return {{scaled_items(x.m, static_cast<int>(std::max(x.e - e, -kWideExponentLimit))),
           scaled_items(y.m, static_cast<int>(std::max(y.e - e, -kWideExponentLimit)))},
          e};
}

PyResultOf<Wide> add(const Wide& x, const Wide& y) {
  const auto [m, e] = aligned(x, y);
  return wide_at(TRY(py_add(m[0], m[1])), e);
}
PyResultOf<Wide> sub(const Wide& x, const Wide& y) {
  const auto [m, e] = aligned(x, y);
  return wide_at(TRY(py_sub(m[0], m[1])), e);
}

// math.sqrt, on the mantissa at an even exponent.
PyResultOf<Wide> sqrt_wide(const Wide& x) {
  const bool odd = x.e % 2 != 0;
  const PyValue m = odd ? scaled_items(x.m, 1) : x.m;
  const long e = odd ? x.e - 1 : x.e;
  return wide_at(TRY(sqrt_of(m)), e / 2);
}

// math.hypot, which scales its arguments by a power of two of its own.
PyResultOf<Wide> hypot_wide(const Wide& x, const Wide& y) {
  const auto [m, e] = aligned(x, y);
  return wide_at(TRY(py_math_hypot(m)), e);
}

// ---- the exact look of a check ----
//
// A check recomputes a solid's measures in floats, and where its lengths lie
// far apart the products on the way over- or underflow as the plain
// formula's did: a relation then holds between values that lost their
// digits, or fails between right ones. A figure with a length outside
// [2^-300, 2^300] (where products of three lengths may leave the normal
// floats), and any figure whose float recomputation does not stand, is also
// judged digit by digit against its measures computed at 128 bits on the
// decimals the inputs print as, each rounded once to a float
// (exact_verdict over shown_digits_error).

constexpr mpfr_prec_t kExactBits = 128;
constexpr int kMixedRange = 300;

Real real_pi() { return Real::pi(); }
// The root of an exact square.
Real real_sqrt(const mpq_class& q) { return sqrt(Real(q)); }

// One output and its exact value as a float.
struct ExactMeasure {
  std::string_view key;
  double value;
};
using ExactMeasures = std::vector<ExactMeasure>;

// The decimals of the named inputs, in order; none when one is not a finite
// number.
template <std::size_t N>
std::optional<std::array<mpq_class, N>> input_decimals(const PyValue& inputs,
                                                       const std::array<std::string_view, N>& names) {
  std::array<mpq_class, N> out;
  for (std::size_t i = 0; i < N; ++i) {
    PyResult v = item(inputs, names[i]);
    if (v.is_error()) return std::nullopt;
    std::optional<mpq_class> q = decimal_rational(v.value());
    if (!q) return std::nullopt;
    out[i] = std::move(*q);
  }
  return out;
}

// Whether an input named among `lengths` lies outside [2^-300, 2^300].
bool mixed_lengths(const PyValue& inputs, std::span<const Degree> lengths) {
  for (const Degree& length : lengths) {
    PyResult v = item(inputs, length.key);
    if (v.is_error()) continue;
    const std::optional<double> x = float_operand(v.value());
    if (!x || *x == 0.0) continue;
    const double m = std::fabs(*x);
    if (m < std::ldexp(1.0, -kMixedRange) || m > std::ldexp(1.0, kMixedRange)) return true;
  }
  return false;
}

using ExactFn = std::optional<ExactMeasures> (*)(const PyValue& inputs);

// The plain verdict where it stands and the lengths are within range;
// otherwise exact_verdict of the shown digits, a shown value that is no
// finite number failing with 1.0. The plain verdict also stands when it
// stopped on the work limit, and when the inputs have no exact measures or
// an output is missing (which the plain verdict has judged).
PyResult judged_exactly(PyResult plain, const PyValue& inputs, const PyValue& outputs, std::span<const Degree> lengths,
                        ExactFn exact_fn) {
  if (stopped_on_work(plain)) return plain;
  if (within_threshold(plain) && !mixed_lengths(inputs, lengths)) return plain;
  const WorkingBits at(kExactBits);
  const std::optional<ExactMeasures> exact = exact_fn(inputs);
  if (!exact) return plain;
  double worst = 0.0;
  for (const ExactMeasure& m : *exact) {
    PyResult shown = item(outputs, m.key);
    if (shown.is_error()) return plain;
    worst = worst_error({worst, shown_digits_error(shown.value(), m.value)});
  }
  return exact_verdict(std::move(plain), std::isnan(worst) ? 1.0 : worst);
}

// The measures of a solid as floats, in the given order.
PyValue wide_result(std::initializer_list<std::pair<std::string_view, Wide>> measures) {
  std::vector<PyPair> items;
  items.reserve(measures.size());
  for (const auto& [key, value] : measures) items.emplace_back(text(key), narrow(value));
  return py_dict_new(std::move(items));
}

}  // namespace

// ---- sphere_measures ----

namespace {

constexpr Degree kSphereLengths[] = {{"radius", 1}};
constexpr Degree kSphereMeasures[] = {{"volume", 3}, {"surface_area", 2}};

}  // namespace

PyResult sphere_measures(PyValue radius) {
  PyResult measures = [&]() -> PyResult {
    PyValue r = TRY(require_positive(radius, text("radius")));
    const int k = figure_exponent({r}, kSolidRange);
    r = scaled_items(r, k);
    // ((4 pi) r^3) / 3, the cube a power; the surface squares by two products.
    const PyValue four_pi = TRY(py_mul(integer(4), pi()));
    const PyValue volume = TRY(py_truediv(TRY(py_mul(four_pi, TRY(py_pow(r, integer(3))))), integer(3)));
    const PyValue surface = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(4), pi())), r)), r));
    return scaled_entries(result_dict({{"volume", volume}, {"surface_area", surface}}), kSphereMeasures, -k);
  }();
  return within_float_range(std::move(measures), {"volume", "surface_area"}, "radius", msg::sphere_bound);
}

namespace {

PyResult sphere_residual(PyValue inputs, PyValue outputs) {
  // The volume by the solve's formula, then the surface as 3 V / r with the
  // rounded volume.
  const PyValue v = TRY(item(outputs, "volume"));
  const PyValue four_pi = TRY(py_mul(integer(4), pi()));
  const PyValue cube = TRY(py_pow(TRY(item(inputs, "radius")), integer(3)));
  const PyValue v_ref = TRY(py_truediv(TRY(py_mul(four_pi, cube)), integer(3)));
  const PyValue s = TRY(item(outputs, "surface_area"));
  const PyValue s_ref =
      TRY(py_truediv(TRY(py_mul(integer(3), TRY(item(outputs, "volume")))), TRY(item(inputs, "radius"))));
  return max_rel_diff_of({{v, v_ref}, {s, s_ref}});
}

}  // namespace

PyResult check_sphere_measures(PyValue inputs, PyValue outputs) {
  return checked_at_scale(sphere_residual, inputs, outputs, kSphereLengths, kSphereMeasures);
}

// ---- spherical_cap ----

namespace {

constexpr Degree kCapLengths[] = {{"radius", 1}, {"height", 1}};
constexpr Degree kCapMeasures[] = {{"volume", 3}, {"cap_area", 2}, {"base_radius", 1}};

// 2R - h as the nearest value of 53 bits to the difference of the decimals
// R and h print as. Above h = R the float difference is exact on the
// doubles, so that the half units the decimals lost in becoming doubles are
// its whole error, and a height near the diameter (2 - 1.999999999) keeps
// none of its digits; below, `plain` (the float difference) is kept. None
// when the decimals put the height beyond the diameter, by less than the
// doubles tell apart (R 86.97610032864443, h 173.95220065728887: the doubles
// are h = 2R).
std::optional<Wide> cap_gap(const PyValue& R, const PyValue& h, const Wide& plain) {
  const std::optional<double> r = float_operand(R);
  const std::optional<double> height = float_operand(h);
  if (!r || !height || !(*height > *r)) return plain;
  const std::optional<mpq_class> exact_r = decimal_rational(R);
  const std::optional<mpq_class> exact_h = decimal_rational(h);
  if (!exact_r || !exact_h) return plain;
  const mpq_class gap = 2 * *exact_r - *exact_h;
  if (sgn(gap) < 0) return std::nullopt;
  return wide_of_rational(gap);
}

}  // namespace

PyResult spherical_cap(PyValue radius, PyValue height) {
  PyResult measures = [&]() -> PyResult {
    const PyValue given_r = TRY(require_positive(radius, text("radius")));
    const PyValue given_h = TRY(require_positive(height, text("height")));
    // A height equal to the diameter is the whole sphere.
    if (py_truthy(TRY(py_lt(TRY(py_mul(integer(2), given_r)), given_h)))) return refuse(std::string(msg::cap_too_high));
    const Wide R = wide(given_r);
    const Wide h = wide(given_h);
    const Wide pi_h_h = TRY(mul(TRY(mul(wide(pi()), h)), h));
    const Wide three_r_minus_h = TRY(sub(TRY(mul(wide(integer(3)), R)), h));
    const Wide volume = TRY(div(TRY(mul(pi_h_h, three_r_minus_h)), wide(integer(3))));
    const Wide cap_area = TRY(mul(TRY(mul(wide(TRY(py_mul(integer(2), pi()))), R)), h));
    const std::optional<Wide> gap = cap_gap(given_r, given_h, TRY(sub(TRY(mul(wide(integer(2)), R)), h)));
    if (!gap) return refuse(std::string(msg::cap_too_high));
    const Wide base_radius = TRY(sqrt_wide(TRY(mul(h, *gap))));
    return wide_result({{"volume", volume}, {"cap_area", cap_area}, {"base_radius", base_radius}});
  }();
  return within_float_range(std::move(measures), {"volume", "cap_area", "base_radius"}, "radius and height",
                            msg::sphere_bound);
}

namespace {

PyResult check_spherical_cap(const PyValue& outputs, std::span<const PyValue> params) {
  const PyValue& R = params[0];
  const PyValue& h = params[1];
  // Three times the volume against the cap formula without its division.
  const PyValue v3 = TRY(py_mul(integer(3), TRY(item(outputs, "volume"))));
  const PyValue pi_h_h = TRY(py_mul(TRY(py_mul(pi(), h)), h));
  const PyValue v3_ref = TRY(py_mul(pi_h_h, TRY(py_sub(TRY(py_mul(integer(3), R)), h))));
  const PyValue a = TRY(item(outputs, "cap_area"));
  const PyValue a_ref = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), pi())), R)), h));
  // The base radius, the centre's distance to the cutting plane and the
  // sphere's radius form a right triangle.
  const PyValue b_sq = TRY(py_pow(TRY(item(outputs, "base_radius")), integer(2)));
  const PyValue d_sq = TRY(py_pow(TRY(py_sub(R, h)), integer(2)));
  const PyValue legs = TRY(py_add(b_sq, d_sq));
  const PyValue hyp = TRY(py_mul(R, R));
  return max_rel_diff_of({{v3, v3_ref}, {a, a_ref}, {legs, hyp}});
}

}  // namespace

PyValue make_check_spherical_cap(PyValue outputs) { return check_closure<2>(std::move(outputs), check_spherical_cap); }

namespace {

PyResult spherical_cap_residual(PyValue inputs, PyValue outputs) {
  const PyValue closure = make_check_spherical_cap(std::move(outputs));
  return call_check_closure<2>(closure, inputs, {"radius", "height"});
}

std::optional<ExactMeasures> spherical_cap_exact(const PyValue& inputs) {
  const auto d = input_decimals<2>(inputs, {"radius", "height"});
  if (!d) return std::nullopt;
  const auto& [R, h] = *d;
  const Real pi = real_pi();
  return ExactMeasures{{"volume", (pi * Real(h * h * (3 * R - h) / 3)).to_double()},
                       {"cap_area", (pi * Real(2 * R * h)).to_double()},
                       {"base_radius", real_sqrt(h * (2 * R - h)).to_double()}};
}

}  // namespace

PyResult run_check_spherical_cap(PyValue inputs, PyValue outputs) {
  return judged_exactly(checked_at_scale(spherical_cap_residual, inputs, outputs, kCapLengths, kCapMeasures), inputs,
                        outputs, kCapLengths, spherical_cap_exact);
}

// ---- torus_measures ----

namespace {

constexpr Degree kTorusLengths[] = {{"major", 1}, {"minor", 1}};
constexpr Degree kTorusMeasures[] = {{"volume", 3}, {"surface_area", 2}};

}  // namespace

PyResult torus_measures(PyValue major, PyValue minor) {
  PyResult measures = [&]() -> PyResult {
    const PyValue given_R = TRY(require_positive(major, text("major radius")));
    const PyValue given_r = TRY(require_positive(minor, text("minor radius")));
    // Equal radii (a horn torus) are refused too.
    if (py_truthy(TRY(py_le(given_R, given_r)))) return refuse(std::string(msg::torus_not_ring));
    const Wide R = wide(given_R);
    const Wide r = wide(given_r);
    // 2 pi^2 R r r, the tube radius squared by two products; pi^2 afresh for each.
    const Wide two_pi_sq = wide(TRY(py_mul(integer(2), TRY(py_pow(pi(), integer(2))))));
    const Wide volume = TRY(mul(TRY(mul(TRY(mul(two_pi_sq, R)), r)), r));
    const Wide four_pi_sq = wide(TRY(py_mul(integer(4), TRY(py_pow(pi(), integer(2))))));
    const Wide surface = TRY(mul(TRY(mul(four_pi_sq, R)), r));
    return wide_result({{"volume", volume}, {"surface_area", surface}});
  }();
  return within_float_range(std::move(measures), {"volume", "surface_area"}, "major radius", msg::torus_bound);
}

namespace {

PyResult torus_residual(PyValue inputs, PyValue outputs) {
  // Pappus: the disc's area, and its circumference, times the path 2 pi R of
  // its centre; the area as twice the rounded volume over the tube radius.
  const PyValue v = TRY(item(outputs, "volume"));
  const PyValue disc = TRY(py_mul(pi(), TRY(py_pow(TRY(item(inputs, "minor")), integer(2)))));
  const PyValue path = TRY(py_mul(TRY(py_mul(integer(2), pi())), TRY(item(inputs, "major"))));
  const PyValue v_ref = TRY(py_mul(disc, path));
  const PyValue s = TRY(item(outputs, "surface_area"));
  const PyValue s_ref =
      TRY(py_truediv(TRY(py_mul(integer(2), TRY(item(outputs, "volume")))), TRY(item(inputs, "minor"))));
  return max_rel_diff_of({{v, v_ref}, {s, s_ref}});
}

std::optional<ExactMeasures> torus_exact(const PyValue& inputs) {
  const auto d = input_decimals<2>(inputs, {"major", "minor"});
  if (!d) return std::nullopt;
  const auto& [R, r] = *d;
  const Real pi = real_pi();
  return ExactMeasures{{"volume", (pi * pi * Real(2 * R * r * r)).to_double()},
                       {"surface_area", (pi * pi * Real(4 * R * r)).to_double()}};
}

}  // namespace

PyResult check_torus_measures(PyValue inputs, PyValue outputs) {
  return judged_exactly(checked_at_scale(torus_residual, inputs, outputs, kTorusLengths, kTorusMeasures), inputs,
                        outputs, kTorusLengths, torus_exact);
}

// ---- cylinder_measures ----

namespace {

constexpr Degree kCylinderLengths[] = {{"radius", 1}, {"height", 1}};
constexpr Degree kCylinderMeasures[] = {{"volume", 3}, {"lateral_area", 2}, {"total_area", 2}};

}  // namespace

PyResult cylinder_measures(PyValue radius, PyValue height) {
  PyResult measures = [&]() -> PyResult {
    const Wide r = wide(TRY(require_positive(radius, text("radius"))));
    const Wide h = wide(TRY(require_positive(height, text("height"))));
    const Wide volume = TRY(mul(TRY(mul(TRY(mul(wide(pi()), r)), r)), h));
    const Wide lateral = TRY(mul(TRY(mul(wide(TRY(py_mul(integer(2), pi()))), r)), h));
    // The factored 2 pi r (r + h), not the lateral area plus the bases: the
    // check adds those.
    const Wide two_pi_r = TRY(mul(wide(TRY(py_mul(integer(2), pi()))), r));
    const Wide total = TRY(mul(two_pi_r, TRY(add(r, h))));
    return wide_result({{"volume", volume}, {"lateral_area", lateral}, {"total_area", total}});
  }();
  return within_float_range(std::move(measures), {"volume", "lateral_area", "total_area"},
                            "radius and height", msg::cylinder_bound);
}

namespace {

PyResult cylinder_residual(PyValue inputs, PyValue outputs) {
  const PyValue v = TRY(item(outputs, "volume"));
  const PyValue r_sq = TRY(py_pow(TRY(item(inputs, "radius")), integer(2)));
  const PyValue v_ref = TRY(py_mul(TRY(py_mul(pi(), r_sq)), TRY(item(inputs, "height"))));
  const PyValue l = TRY(item(outputs, "lateral_area"));
  const PyValue l_ref =
      TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), pi())), TRY(item(inputs, "radius")))), TRY(item(inputs, "height"))));
  // The total as the rounded lateral area plus the two bases.
  const PyValue t = TRY(item(outputs, "total_area"));
  const PyValue lateral = TRY(item(outputs, "lateral_area"));
  const PyValue bases = TRY(py_mul(TRY(py_mul(integer(2), pi())), TRY(py_pow(TRY(item(inputs, "radius")), integer(2)))));
  const PyValue t_ref = TRY(py_add(lateral, bases));
  return max_rel_diff_of({{v, v_ref}, {l, l_ref}, {t, t_ref}});
}

std::optional<ExactMeasures> cylinder_exact(const PyValue& inputs) {
  const auto d = input_decimals<2>(inputs, {"radius", "height"});
  if (!d) return std::nullopt;
  const auto& [r, h] = *d;
  const Real pi = real_pi();
  return ExactMeasures{{"volume", (pi * Real(r * r * h)).to_double()},
                       {"lateral_area", (pi * Real(2 * r * h)).to_double()},
                       {"total_area", (pi * Real(2 * r * (r + h))).to_double()}};
}

}  // namespace

PyResult check_cylinder_measures(PyValue inputs, PyValue outputs) {
  return judged_exactly(checked_at_scale(cylinder_residual, inputs, outputs, kCylinderLengths, kCylinderMeasures),
                        inputs, outputs, kCylinderLengths, cylinder_exact);
}

// ---- cone_measures ----

namespace {

constexpr Degree kConeLengths[] = {{"radius", 1}, {"height", 1}};
constexpr Degree kConeMeasures[] = {{"volume", 3}, {"slant_height", 1}, {"lateral_area", 2}, {"total_area", 2}};

}  // namespace

PyResult cone_measures(PyValue radius, PyValue height) {
  PyResult measures = [&]() -> PyResult {
    const Wide r = wide(TRY(require_positive(radius, text("radius"))));
    const Wide h = wide(TRY(require_positive(height, text("height"))));
    const Wide l = TRY(hypot_wide(r, h));
    const Wide volume = TRY(div(TRY(mul(TRY(mul(TRY(mul(wide(pi()), r)), r)), h)), wide(integer(3))));
    const Wide lateral = TRY(mul(TRY(mul(wide(pi()), r)), l));
    const Wide pi_r = TRY(mul(wide(pi()), r));
    const Wide total = TRY(mul(pi_r, TRY(add(r, l))));
    return wide_result({{"volume", volume}, {"slant_height", l}, {"lateral_area", lateral}, {"total_area", total}});
  }();
  return within_float_range(std::move(measures), {"volume", "slant_height", "lateral_area", "total_area"},
                            "radius and height", msg::cone_bound);
}

namespace {

PyResult cone_residual(PyValue inputs, PyValue outputs) {
  const PyValue v3 = TRY(py_mul(TRY(item(outputs, "volume")), integer(3)));
  const PyValue r_sq = TRY(py_pow(TRY(item(inputs, "radius")), integer(2)));
  const PyValue v3_ref = TRY(py_mul(TRY(py_mul(pi(), r_sq)), TRY(item(inputs, "height"))));
  const PyValue l_sq = TRY(py_pow(TRY(item(outputs, "slant_height")), integer(2)));
  const PyValue legs = TRY(py_add(TRY(py_pow(TRY(item(inputs, "radius")), integer(2))),
                                  TRY(py_pow(TRY(item(inputs, "height")), integer(2)))));
  // The areas from the rounded slant height and the rounded lateral area.
  const PyValue lat = TRY(item(outputs, "lateral_area"));
  const PyValue lat_ref =
      TRY(py_mul(TRY(py_mul(pi(), TRY(item(inputs, "radius")))), TRY(item(outputs, "slant_height"))));
  const PyValue t = TRY(item(outputs, "total_area"));
  const PyValue lateral = TRY(item(outputs, "lateral_area"));
  const PyValue t_ref = TRY(py_add(lateral, TRY(py_mul(pi(), TRY(py_pow(TRY(item(inputs, "radius")), integer(2)))))));
  return max_rel_diff_of({{v3, v3_ref}, {l_sq, legs}, {lat, lat_ref}, {t, t_ref}});
}

std::optional<ExactMeasures> cone_exact(const PyValue& inputs) {
  const auto d = input_decimals<2>(inputs, {"radius", "height"});
  if (!d) return std::nullopt;
  const auto& [r, h] = *d;
  const Real pi = real_pi();
  const Real l = real_sqrt(r * r + h * h);
  const Real pi_r = pi * Real(r);
  return ExactMeasures{{"volume", (pi * Real(r * r * h / 3)).to_double()},
                       {"slant_height", l.to_double()},
                       {"lateral_area", (pi_r * l).to_double()},
                       {"total_area", (pi_r * (Real(r) + l)).to_double()}};
}

}  // namespace

PyResult check_cone_measures(PyValue inputs, PyValue outputs) {
  return judged_exactly(checked_at_scale(cone_residual, inputs, outputs, kConeLengths, kConeMeasures), inputs,
                        outputs, kConeLengths, cone_exact);
}

// ---- frustum_measures ----

namespace {

// r1 - r2 as the nearest value of 53 bits to the exact difference of the
// decimals the radii print as, when the float difference `plain` is below an
// eighth of the larger radius; `plain` otherwise. Counts no work: the exact
// value is the same step's, its test only chooses it.
Wide radius_difference(const Wide& plain, const Wide& a, const Wide& b, const PyValue& r1, const PyValue& r2) {
  const std::optional<double> d = float_operand(plain.m);
  const std::optional<double> ma = float_operand(a.m), mb = float_operand(b.m);
  if (!d || !ma || !mb) return plain;
  const bool a_larger = a.e > b.e || (a.e == b.e && *ma >= *mb);
  const Wide& larger = a_larger ? a : b;
  const std::optional<double> big = a_larger ? ma : mb;
  const double shifted = std::ldexp(std::fabs(*d), static_cast<int>(std::max(plain.e - larger.e, -kWideExponentLimit)));
  if (!(shifted < 0.125 * std::fabs(*big))) return plain;
  const std::optional<mpq_class> ea = decimal_rational(r1), eb = decimal_rational(r2);
  if (!ea || !eb) return plain;
  return wide_of_rational(mpq_class(*ea - *eb));
}

constexpr Degree kFrustumLengths[] = {{"r1", 1}, {"r2", 1}, {"height", 1}};
constexpr Degree kFrustumMeasures[] = {{"volume", 3}, {"slant_height", 1}, {"lateral_area", 2}, {"total_area", 2}};

}  // namespace

PyResult frustum_measures(PyValue r1, PyValue r2, PyValue height) {
  PyResult measures = [&]() -> PyResult {
    const PyValue given_a = TRY(require_positive(r1, text("r1")));
    const PyValue given_b = TRY(require_positive(r2, text("r2")));
    const Wide h = wide(TRY(require_positive(height, text("height"))));
    const Wide a = wide(given_a);
    const Wide b = wide(given_b);
    // The signed difference: either radius may be the larger. For nearly
    // equal radii the float difference is exact on the doubles, and the half
    // units the decimals lost in becoming doubles are its whole error: it is
    // then the decimals' difference.
    const Wide s = TRY(hypot_wide(h, radius_difference(TRY(sub(a, b)), a, b, given_a, given_b)));
    // pi h (r1 r1 + r1 r2 + r2 r2) / 3, the squares as products.
    const Wide t1 = TRY(mul(wide(pi()), h));
    const Wide t4 = TRY(add(TRY(mul(a, a)), TRY(mul(a, b))));
    const Wide t6 = TRY(add(t4, TRY(mul(b, b))));
    const Wide volume = TRY(div(TRY(mul(t1, t6)), wide(integer(3))));
    const Wide lateral = TRY(mul(TRY(mul(wide(pi()), TRY(add(a, b)))), s));
    // One factor pi over the lateral term and both bases; the check instead
    // adds the bases to the rounded lateral area.
    const Wide u2 = TRY(mul(TRY(add(a, b)), s));
    const Wide u4 = TRY(add(u2, TRY(mul(a, a))));
    const Wide u6 = TRY(add(u4, TRY(mul(b, b))));
    const Wide total = TRY(mul(wide(pi()), u6));
    return wide_result({{"volume", volume}, {"slant_height", s}, {"lateral_area", lateral}, {"total_area", total}});
  }();
  return within_float_range(std::move(measures), {"volume", "slant_height", "lateral_area", "total_area"},
                            "r1, r2 and height", msg::frustum_bound);
}

namespace {

PyResult check_frustum_measures(const PyValue& outputs, std::span<const PyValue> params) {
  const PyValue& r1 = params[0];
  const PyValue& r2 = params[1];
  const PyValue& h = params[2];
  const PyValue v3 = TRY(py_mul(integer(3), TRY(item(outputs, "volume"))));
  const PyValue t1 = TRY(py_mul(pi(), h));
  const PyValue t4 = TRY(py_add(TRY(py_mul(r1, r1)), TRY(py_mul(r1, r2))));
  const PyValue t6 = TRY(py_add(t4, TRY(py_mul(r2, r2))));
  const PyValue v3_ref = TRY(py_mul(t1, t6));
  const PyValue s_sq = TRY(py_pow(TRY(item(outputs, "slant_height")), integer(2)));
  const PyValue s_sq_ref = TRY(py_add(TRY(py_mul(h, h)), TRY(py_pow(TRY(py_sub(r1, r2)), integer(2)))));
  const PyValue lat = TRY(item(outputs, "lateral_area"));
  const PyValue lat_ref = TRY(py_mul(TRY(py_mul(pi(), TRY(py_add(r1, r2)))), TRY(item(outputs, "slant_height"))));
  const PyValue t = TRY(item(outputs, "total_area"));
  const PyValue lateral = TRY(item(outputs, "lateral_area"));
  const PyValue bases = TRY(py_mul(pi(), TRY(py_add(TRY(py_mul(r1, r1)), TRY(py_mul(r2, r2))))));
  const PyValue t_ref = TRY(py_add(lateral, bases));
  return max_rel_diff_of({{v3, v3_ref}, {s_sq, s_sq_ref}, {lat, lat_ref}, {t, t_ref}});
}

}  // namespace

PyValue make_check_frustum_measures(PyValue outputs) {
  return check_closure<3>(std::move(outputs), check_frustum_measures);
}

namespace {

PyResult frustum_residual(PyValue inputs, PyValue outputs) {
  const PyValue closure = make_check_frustum_measures(std::move(outputs));
  return call_check_closure<3>(closure, inputs, {"r1", "r2", "height"});
}

std::optional<ExactMeasures> frustum_exact(const PyValue& inputs) {
  const auto d = input_decimals<3>(inputs, {"r1", "r2", "height"});
  if (!d) return std::nullopt;
  const auto& [a, b, h] = *d;
  const Real pi = real_pi();
  const Real s = real_sqrt(h * h + (a - b) * (a - b));
  const Real lateral = pi * Real(a + b) * s;
  return ExactMeasures{{"volume", (pi * Real(h * (a * a + a * b + b * b) / 3)).to_double()},
                       {"slant_height", s.to_double()},
                       {"lateral_area", lateral.to_double()},
                       {"total_area", (lateral + pi * Real(a * a + b * b)).to_double()}};
}

}  // namespace

PyResult run_check_frustum_measures(PyValue inputs, PyValue outputs) {
  return judged_exactly(checked_at_scale(frustum_residual, inputs, outputs, kFrustumLengths, kFrustumMeasures),
                        inputs, outputs, kFrustumLengths, frustum_exact);
}

// ---- spheroid_measures ----

namespace {

constexpr Degree kSpheroidLengths[] = {{"a", 1}, {"c", 1}};
constexpr Degree kSpheroidMeasures[] = {{"surface_area", 2}, {"volume", 3}};

// Below this axis ratio the prolate spheroid's asin(e), e = sqrt(1 - q^2),
// magnifies the rounding of e near 1 (by about 1 / q, a few units in the
// 14th digit at q = 1/8): acos(q) is the same angle, and well conditioned
// there.
constexpr double kSlenderRatio = 0.125;

}  // namespace

PyResult spheroid_measures(PyValue a_in, PyValue c_in) {
  const PyValue given_a = TRY(require_positive(a_in, text("a")));
  const PyValue given_c = TRY(require_positive(c_in, text("c")));
  const Wide a = wide(given_a);
  const Wide c = wide(given_c);
  const PyValue one = integer(1);
  Wide surface;
  // The shape by exact comparisons of the two radii.
  if (py_eq(given_a, given_c)) {
    surface = TRY(mul(TRY(mul(wide(TRY(py_mul(integer(4), pi()))), a)), a));
  } else if (py_truthy(TRY(py_lt(given_c, given_a)))) {
    // Oblate. The axis ratio as a float: below the floats only for radii more
    // than 2^1074 apart.
    const PyValue q = narrow(TRY(div(c, a)));
    const PyValue e = TRY(sqrt_of(TRY(py_sub(one, TRY(py_pow(q, integer(2)))))));
    const Wide t1 = TRY(mul(TRY(mul(wide(TRY(py_mul(integer(2), pi()))), a)), a));
    PyValue t5;
    if (py_eq(e, one)) {
      // A polar radius below about 7.45e-9 a makes e exactly 1.0, where
      // atanh has no value. Then 1 - e^2 is q^2 and atanh(e) = log((1 + e) /
      // q) = log(2) - log(q): the term is below 5e-14 of the surface, and
      // taken from q itself; for a ratio q that is 0 as a float it is below
      // 2^-2000, and 0.
      if (py_eq(q, integer(0))) {
        t5 = num(0.0);
      } else {
        const PyValue log_ratio = TRY(py_sub(TRY(py_math_call("log", num(2.0))), TRY(py_math_call("log", q))));
        t5 = TRY(py_mul(TRY(py_mul(q, q)), log_ratio));
      }
    } else {
      const PyValue t2 = TRY(py_mul(e, e));
      const PyValue t3 = TRY(py_truediv(TRY(py_sub(one, t2)), e));
      const PyValue t4 = TRY(py_math_call("atanh", e));
      t5 = TRY(py_mul(t3, t4));
    }
    const PyValue t6 = TRY(py_add(one, t5));
    surface = TRY(mul(t1, wide(t6)));
  } else {
    // Prolate: asin(1.0) is finite, so no slenderness is refused.
    const PyValue q = narrow(TRY(div(a, c)));
    const PyValue e = TRY(sqrt_of(TRY(py_sub(one, TRY(py_pow(q, integer(2)))))));
    const Wide t1 = TRY(mul(TRY(mul(wide(TRY(py_mul(integer(2), pi()))), a)), a));
    const Wide t3 = TRY(div(c, TRY(mul(a, wide(e)))));
    // Compared natively: the test only chooses the route, and takes no step.
    const bool slender = q.is_float() && q.as_float() < kSlenderRatio;
    const PyValue t4 = TRY(slender ? py_math_call("acos", q) : py_math_call("asin", e));
    const Wide t6 = TRY(add(wide(one), TRY(mul(t3, wide(t4)))));
    surface = TRY(mul(t1, t6));
  }
  const Wide four_pi_a_a = TRY(mul(TRY(mul(wide(TRY(py_mul(integer(4), pi()))), a)), a));
  const Wide volume = TRY(div(TRY(mul(four_pi_a_a, c)), wide(integer(3))));
  const PyValue surface_value = narrow(surface);
  const PyValue volume_value = narrow(volume);
  if (!std::isfinite(surface_value.as_float()))
    return refuse_beyond_float("a and c", "surface area", msg::spheroid_bound);
  if (!std::isfinite(volume_value.as_float())) return refuse_beyond_float("a and c", "volume", msg::spheroid_bound);
  // The comparisons are made again for the shape's name.
  std::string_view shape = "prolate";
  if (py_eq(given_a, given_c)) {
    shape = "sphere";
  } else if (py_truthy(TRY(py_lt(given_c, given_a)))) {
    shape = "oblate";
  }
  return result_dict({{"surface_area", surface_value}, {"volume", volume_value}, {"shape", text(shape)}});
}

namespace {

// The integrand of the surface of revolution: the meridian x = a cos t,
// z = c sin t for t in [-pi/2, pi/2], with the factor a of x(t) taken out, so
// that the surface is 2 pi a times its integral.
PyResult spheroid_measures_nested1(const PyValue& a, const PyValue& c, const PyValue& t) {
  const PyValue cos_t = TRY(py_math_call("cos", t));
  const PyValue x_sq = TRY(py_pow(TRY(py_mul(a, TRY(py_math_call("sin", t)))), integer(2)));
  const PyValue z_sq = TRY(py_pow(TRY(py_mul(c, TRY(py_math_call("cos", t)))), integer(2)));
  const PyValue root = TRY(sqrt_of(TRY(py_add(x_sq, z_sq))));
  return py_mul(cos_t, root);
}

constexpr std::int64_t kSimpsonIntervals = 4096;
// The counted steps of one node: its t (a quotient, a product, a sum), the
// integrand (two products, a sum and a product) and its weight.
constexpr std::uint64_t kStepsPerSimpsonNode = (3 + 4 + 1) * kOperatorSteps;

// The Simpson nodes t_k = ((-pi) / 2) + k h, h = pi / 4096, with math.sin and
// math.cos of each: the same for every spheroid, so they are made once. The
// nodes are the counted loop's doubles; the sines and cosines are the
// runtime's own functions on them.
struct SimpsonNodes {
  std::vector<double> sin, cos;
};

const SimpsonNodes& simpson_nodes() {
  static const SimpsonNodes nodes = [] {
    SimpsonNodes made;
    const double pi_value = pi().as_float();
    const double h = pi_value / static_cast<double>(kSimpsonIntervals);
    for (std::int64_t k = 0; k <= kSimpsonIntervals; ++k) {
      const PyValue t = num(-pi_value / 2.0 + static_cast<double>(k) * h);
      made.sin.push_back(py_math_call("sin", t).value().as_float());
      made.cos.push_back(py_math_call("cos", t).value().as_float());
    }
    return made;
  }();
  return nodes;
}

// The Simpson loop below natively: at each node the weighted integrand
// w * (cos t * sqrt((a sin t) ** 2 + (c cos t) ** 2)) by the same IEEE
// operations on the same operands (the squares by the power's value), and
// their math.fsum. None when the stretches are off, when a or c is neither a
// float nor an int, or when a value is not finite (a square that overflows,
// an infinite radius), which the counted loop then meets as it always did.
// Takes no work step.
std::optional<double> simpson_sum_native(const PyValue& a_value, const PyValue& c_value) {
  if (!native_stretches) return std::nullopt;
  const std::optional<double> a = float_operand(a_value);
  const std::optional<double> c = float_operand(c_value);
  if (!a || !c) return std::nullopt;
  const SimpsonNodes& nodes = simpson_nodes();
  const std::size_t count = nodes.sin.size();
  const auto x_sq = std::make_unique_for_overwrite<double[]>(count);
  const auto z_sq = std::make_unique_for_overwrite<double[]>(count);
  if (!scaled_squares(*a, nodes.sin, {x_sq.get(), count}) || !scaled_squares(*c, nodes.cos, {z_sq.get(), count})) {
    return std::nullopt;
  }
  double* samples = x_sq.get();  // each sample replaces its square
  for (std::size_t k = 0; k < count; ++k) {
    const double w = k == 0 || k == count - 1 ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
    samples[k] = w * (nodes.cos[k] * std::sqrt(x_sq[k] + z_sq[k]));
    if (!std::isfinite(samples[k])) return std::nullopt;
  }
  return float_fsum({samples, count});
}

// The larger relative difference of the rounded surface against the check's
// surface and of the rounded volume against its closed form 4 pi a a c / 3.
PyResult spheroid_residual(const PyValue& a, const PyValue& c, const PyValue& outputs, const PyValue& surface_check) {
  const PyValue four_pi_a_a = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(4), pi())), a)), a));
  const PyValue volume_check = TRY(py_truediv(TRY(py_mul(four_pi_a_a, c)), integer(3)));
  const PyValue d_surface = TRY(rel_diff(TRY(item(outputs, "surface_area")), surface_check));
  const PyValue d_volume = TRY(rel_diff(TRY(item(outputs, "volume")), volume_check));
  const std::array<PyValue, 2> both{d_surface, d_volume};
  return py_min_max(both, true);
}

// The answer before scoring: the larger relative difference of the rounded
// surface against composite Simpson's rule with 4096 intervals and of the
// rounded volume against its closed form.
PyResult spheroid_check_answer(const PyValue& inputs, const PyValue& outputs) {
  const PyValue a = TRY(item(inputs, "a"));
  const PyValue c = TRY(item(inputs, "c"));
  const PyValue n = integer(kSimpsonIntervals);
  const PyValue h = TRY(py_truediv(pi(), n));
  // The samples' one exactly rounded sum: the order of the terms does not
  // matter.
  PyValue s;
  if (const std::optional<double> sum = simpson_sum_native(a, c);
      sum && take_work(kStepsPerSimpsonNode * (kSimpsonIntervals + 1))) {
    s = num(*sum);
  } else {
    const PyValue f = py_function_new([a, c](std::span<const PyValue> args) -> PyResult {
      return spheroid_measures_nested1(a, c, args.empty() ? PyValue() : args[0]);
    });
    const PyValue ends = tuple_of({integer(0), n});
    std::vector<PyValue> samples;
    samples.reserve(kSimpsonIntervals + 1);
    for (std::int64_t k = 0; k <= kSimpsonIntervals; ++k) {
      const PyValue i = integer(k);
      // Weights 1 at the ends, 4 at odd and 2 at even interior nodes.
      std::int64_t w = 2;
      if (py_truthy(TRY(py_contains(ends, i)))) {
        w = 1;
      } else if (py_truthy(TRY(py_mod(i, integer(2))))) {
        w = 4;
      }
      // ((-pi) / 2) + i h, the first term computed afresh at every node.
      const PyValue node = TRY(py_add(TRY(py_truediv(TRY(py_neg(pi())), integer(2))), TRY(py_mul(i, h))));
      const std::array<PyValue, 1> args{node};
      samples.push_back(TRY(py_mul(integer(w), TRY(py_call(f, args)))));
    }
    s = TRY(py_math_fsum(list_of(std::move(samples))));
  }
  const PyValue two_pi_a_s = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), pi())), a)), s));
  const PyValue surface_check = TRY(py_truediv(TRY(py_mul(two_pi_a_s, h)), integer(3)));
  return spheroid_residual(a, c, outputs, surface_check);
}

// The surface check for flat oblate spheroids, and the second look of the
// others: below a polar radius of about a / 128 the meridian turns within
// about c / a of the equator, where Simpson's nodes in t leave an error of up
// to 3e-8 (beyond 1e-9 below about 0.002 a). The same
// integrand is taken over the half meridian t in [0, pi / 2] (the other half
// is its mirror image) on t = (pi / 2) s^2, dt = pi s ds, with Simpson's rule
// at 4096 intervals in s: the nodes crowd towards the equator, where the
// turn is. The volume is judged as before.
PyResult spheroid_check_by_squared_angle(const PyValue& inputs, const PyValue& outputs) {
  const PyValue a = TRY(item(inputs, "a"));
  const PyValue c = TRY(item(inputs, "c"));
  const PyValue n = integer(kSimpsonIntervals);
  const PyValue half_pi = TRY(py_truediv(pi(), integer(2)));
  std::vector<PyValue> samples;
  samples.reserve(kSimpsonIntervals + 1);
  for (std::int64_t k = 0; k <= kSimpsonIntervals; ++k) {
    // Weights 1 at the ends, 4 at odd and 2 at even interior nodes.
    const std::int64_t w = k == 0 || k == kSimpsonIntervals ? 1 : (k % 2 == 1 ? 4 : 2);
    const PyValue s = TRY(py_truediv(integer(k), n));
    const PyValue t = TRY(py_mul(half_pi, TRY(py_mul(s, s))));
    const PyValue jacobian = TRY(py_mul(pi(), s));
    const PyValue sample = TRY(py_mul(TRY(spheroid_measures_nested1(a, c, t)), jacobian));
    samples.push_back(TRY(py_mul(integer(w), sample)));
  }
  const PyValue sum = TRY(py_math_fsum(list_of(std::move(samples))));
  // Both halves of the meridian: 2 (2 pi a) (sum / n) / 3.
  const PyValue four_pi_a = TRY(py_mul(TRY(py_mul(integer(4), pi())), a));
  const PyValue surface_check = TRY(py_truediv(TRY(py_mul(four_pi_a, TRY(py_truediv(sum, n)))), integer(3)));
  return spheroid_residual(a, c, outputs, surface_check);
}

// A check's answer scored by the common rule; only the work limit's
// Unsupported error (or a float() that fails) leaves it as an error.
PyResult score_spheroid_answer(PyResult r) {
  if (r.is_error()) {
    if (r.error().kind == PyErrorKind::Unsupported) return r;
    return num(1.0);
  }
  const PyValue answer = r.release_value();
  if (answer.is_bool()) return num(answer.as_bool() ? 0.0 : 1.0);
  if (answer.is_none()) return num(1.0);
  const PyValue f = TRY(py_float(answer));
  const double x = f.as_float();
  return num(x == x ? x : 1.0);
}

}  // namespace

namespace {

// Below this axis ratio an oblate spheroid's meridian turns within about c / a
// of the equator, which Simpson's rule on 4096 intervals in t resolves only to
// between 1e-11 and 3e-8 (for c / a from about 1e-8 up to 1/128); on nodes
// crowded towards the equator its error stays near 1e-14.
constexpr double kFlatRatio = 0x1p-7;

PyResult spheroid_residual_at_any_shape(PyValue inputs, PyValue outputs) {
  // A flat oblate spheroid, decided natively (the test only chooses the
  // quadrature): judged on the crowded nodes alone, where the plain rule's own
  // error would let a surface that far off pass.
  const std::optional<double> a = float_operand(TRY(item(inputs, "a")));
  const std::optional<double> c = float_operand(TRY(item(inputs, "c")));
  if (a && c && *c < *a && *c < kFlatRatio * *a)
    return score_spheroid_answer(spheroid_check_by_squared_angle(inputs, outputs));
  PyResult plain = score_spheroid_answer(spheroid_check_answer(inputs, outputs));
  if (plain.is_error() || within_threshold(plain)) return plain;
  return score_spheroid_answer(spheroid_check_by_squared_angle(inputs, outputs));
}

// The surface by the closed forms in the axis ratio q < 1 and e = sqrt(1 -
// q^2), written so that no step cancels: oblate (q = c / a) 2 pi a^2 (1 +
// q^2 / e log((1 + e) / q)), as 1 - e^2 = q^2 and atanh e = log((1 + e) / q);
// prolate (q = a / c) 2 pi a^2 (1 + c / (a e) atan2(e, q)), as asin e =
// atan2(e, q).
std::optional<ExactMeasures> spheroid_exact(const PyValue& inputs) {
  const auto d = input_decimals<2>(inputs, {"a", "c"});
  if (!d) return std::nullopt;
  const auto& [a, c] = *d;
  const Real pi = real_pi();
  const Real two_pi_a_a = pi * Real(2 * a * a);
  Real surface;
  if (a == c) {
    surface = pi * Real(4 * a * a);
  } else if (c < a) {
    const mpq_class q = c / a;
    const Real e = real_sqrt(1 - q * q);
    Real ratio = (Real(mpq_class(1)) + e) / Real(q);
    mpfr_log(ratio.get(), ratio.get(), MPFR_RNDN);
    surface = two_pi_a_a * (Real(mpq_class(1)) + Real(q * q) / e * ratio);
  } else {
    const mpq_class q = a / c;
    const Real e = real_sqrt(1 - q * q);
    Real angle;
    mpfr_atan2(angle.get(), e.get(), Real(q).get(), MPFR_RNDN);
    surface = two_pi_a_a * (Real(mpq_class(1)) + Real(c) / (Real(a) * e) * angle);
  }
  return ExactMeasures{{"surface_area", surface.to_double()},
                       {"volume", (pi * Real(4 * a * a * c / 3)).to_double()}};
}

}  // namespace

PyResult check_spheroid_measures(PyValue inputs, PyValue outputs) {
  return judged_exactly(
      checked_at_scale(spheroid_residual_at_any_shape, inputs, outputs, kSpheroidLengths, kSpheroidMeasures), inputs,
      outputs, kSpheroidLengths, spheroid_exact);
}

// ---- cuboid_measures ----

namespace {

constexpr Degree kBoxLengths[] = {{"length", 1}, {"width", 1}, {"height", 1}};
constexpr Degree kCuboidMeasures[] = {{"volume", 3}, {"surface_area", 2}, {"space_diagonal", 1}};

}  // namespace

PyResult cuboid_measures(PyValue length, PyValue width, PyValue height) {
  PyResult measures = [&]() -> PyResult {
    const Wide l = wide(TRY(require_positive(length, text("length"))));
    const Wide w = wide(TRY(require_positive(width, text("width"))));
    const Wide h = wide(TRY(require_positive(height, text("height"))));
    const Wide volume = TRY(mul(TRY(mul(l, w)), h));
    const Wide faces = TRY(add(TRY(add(TRY(mul(l, w)), TRY(mul(l, h)))), TRY(mul(w, h))));
    const Wide surface = TRY(mul(wide(integer(2)), faces));
    // Squares as products, each at its own exponent: none underflows or
    // overflows.
    const Wide sum_sq = TRY(add(TRY(add(TRY(mul(l, l)), TRY(mul(w, w)))), TRY(mul(h, h))));
    const Wide diagonal = TRY(sqrt_wide(sum_sq));
    return wide_result({{"volume", volume}, {"surface_area", surface}, {"space_diagonal", diagonal}});
  }();
  return within_float_range(std::move(measures), {"volume", "surface_area", "space_diagonal"},
                            "length, width and height", msg::cuboid_bound);
}

namespace {

PyResult cuboid_residual(PyValue inputs, PyValue outputs) {
  const PyValue v = TRY(item(outputs, "volume"));
  const PyValue v_ref = TRY(py_mul(TRY(py_mul(TRY(item(inputs, "length")), TRY(item(inputs, "width")))),
                                   TRY(item(inputs, "height"))));
  const PyValue s = TRY(item(outputs, "surface_area"));
  const PyValue lw = TRY(py_mul(TRY(item(inputs, "length")), TRY(item(inputs, "width"))));
  const PyValue lh = TRY(py_mul(TRY(item(inputs, "length")), TRY(item(inputs, "height"))));
  const PyValue lw_lh = TRY(py_add(lw, lh));
  const PyValue wh = TRY(py_mul(TRY(item(inputs, "width")), TRY(item(inputs, "height"))));
  const PyValue s_ref = TRY(py_mul(integer(2), TRY(py_add(lw_lh, wh))));
  // The diagonal compared squared, every square a power.
  const PyValue d_sq = TRY(py_pow(TRY(item(outputs, "space_diagonal")), integer(2)));
  const PyValue l_sq = TRY(py_pow(TRY(item(inputs, "length")), integer(2)));
  const PyValue w_sq = TRY(py_pow(TRY(item(inputs, "width")), integer(2)));
  const PyValue lw_sq = TRY(py_add(l_sq, w_sq));
  const PyValue h_sq = TRY(py_pow(TRY(item(inputs, "height")), integer(2)));
  const PyValue d_sq_ref = TRY(py_add(lw_sq, h_sq));
  return max_rel_diff_of({{v, v_ref}, {s, s_ref}, {d_sq, d_sq_ref}});
}

std::optional<ExactMeasures> cuboid_exact(const PyValue& inputs) {
  const auto d = input_decimals<3>(inputs, {"length", "width", "height"});
  if (!d) return std::nullopt;
  const auto& [l, w, h] = *d;
  return ExactMeasures{{"volume", Real(l * w * h).to_double()},
                       {"surface_area", Real(2 * (l * w + l * h + w * h)).to_double()},
                       {"space_diagonal", real_sqrt(l * l + w * w + h * h).to_double()}};
}

}  // namespace

PyResult check_cuboid_measures(PyValue inputs, PyValue outputs) {
  return judged_exactly(checked_at_scale(cuboid_residual, inputs, outputs, kBoxLengths, kCuboidMeasures), inputs,
                        outputs, kBoxLengths, cuboid_exact);
}

// ---- pyramid_measures ----

namespace {

constexpr Degree kPyramidMeasures[] = {{"volume", 3}, {"lateral_area", 2}, {"total_area", 2}};

}  // namespace

PyResult pyramid_measures(PyValue length, PyValue width, PyValue height) {
  PyResult measures = [&]() -> PyResult {
    const Wide l = wide(TRY(require_positive(length, text("length"))));
    const Wide w = wide(TRY(require_positive(width, text("width"))));
    const Wide h = wide(TRY(require_positive(height, text("height"))));
    // The two faces on the sides of length l rise over half the width, and
    // the other two over half the length.
    const Wide two = wide(integer(2));
    const Wide faces_l = TRY(mul(l, TRY(hypot_wide(h, TRY(div(w, two))))));
    const Wide faces_w = TRY(mul(w, TRY(hypot_wide(h, TRY(div(l, two))))));
    const Wide lateral = TRY(add(faces_l, faces_w));
    const Wide volume = TRY(div(TRY(mul(TRY(mul(l, w)), h)), wide(integer(3))));
    // The base is added to the unrounded lateral area.
    const Wide total = TRY(add(lateral, TRY(mul(l, w))));
    return wide_result({{"volume", volume}, {"lateral_area", lateral}, {"total_area", total}});
  }();
  return within_float_range(std::move(measures), {"volume", "lateral_area", "total_area"},
                            "length, width and height", msg::pyramid_bound);
}

namespace {

// Half the base times the slant height, twice: the two triangles standing on
// one pair of opposite sides of length `side`, whose slant spans the height
// and half the other side.
PyResult pyramid_face_pair(const PyValue& side, const PyValue& other, const PyValue& h) {
  const PyValue half_side = TRY(py_mul(num(0.5), side));
  const PyValue h_sq = TRY(py_mul(h, h));
  const PyValue quarter = TRY(py_truediv(TRY(py_mul(other, other)), integer(4)));
  const PyValue slant = TRY(sqrt_of(TRY(py_add(h_sq, quarter))));
  return py_mul(integer(2), TRY(py_mul(half_side, slant)));
}

PyResult check_pyramid_measures(const PyValue& outputs, std::span<const PyValue> params) {
  const PyValue& l = params[0];
  const PyValue& w = params[1];
  const PyValue& h = params[2];
  const PyValue v3 = TRY(py_mul(integer(3), TRY(item(outputs, "volume"))));
  const PyValue v3_ref = TRY(py_mul(TRY(py_mul(l, w)), h));
  const PyValue t = TRY(item(outputs, "total_area"));
  const PyValue t_ref = TRY(py_add(TRY(item(outputs, "lateral_area")), TRY(py_mul(l, w))));
  // The four triangles by their square roots, where the solve takes hypot.
  const PyValue lat = TRY(item(outputs, "lateral_area"));
  const PyValue t_l = TRY(pyramid_face_pair(l, w, h));
  const PyValue t_w = TRY(pyramid_face_pair(w, l, h));
  const PyValue lat_ref = TRY(py_add(t_l, t_w));
  return max_rel_diff_of({{v3, v3_ref}, {t, t_ref}, {lat, lat_ref}});
}

}  // namespace

PyValue make_check_pyramid_measures(PyValue outputs) {
  return check_closure<3>(std::move(outputs), check_pyramid_measures);
}

namespace {

PyResult pyramid_residual(PyValue inputs, PyValue outputs) {
  const PyValue closure = make_check_pyramid_measures(std::move(outputs));
  return call_check_closure<3>(closure, inputs, {"length", "width", "height"});
}

std::optional<ExactMeasures> pyramid_exact(const PyValue& inputs) {
  const auto d = input_decimals<3>(inputs, {"length", "width", "height"});
  if (!d) return std::nullopt;
  const auto& [l, w, h] = *d;
  const Real lateral = Real(l) * real_sqrt(h * h + w * w / 4) + Real(w) * real_sqrt(h * h + l * l / 4);
  return ExactMeasures{{"volume", Real(l * w * h / 3).to_double()},
                       {"lateral_area", lateral.to_double()},
                       {"total_area", (lateral + Real(l * w)).to_double()}};
}

}  // namespace

PyResult run_check_pyramid_measures(PyValue inputs, PyValue outputs) {
  return judged_exactly(checked_at_scale(pyramid_residual, inputs, outputs, kBoxLengths, kPyramidMeasures), inputs,
                        outputs, kBoxLengths, pyramid_exact);
}

// ---- regular_prism ----

namespace {

constexpr Degree kPrismLengths[] = {{"side", 1}, {"height", 1}};
constexpr Degree kPrismMeasures[] = {{"volume", 3}, {"lateral_area", 2}, {"total_area", 2}, {"base_area", 2}};

}  // namespace

PyResult regular_prism(PyValue n_in, PyValue side_in, PyValue height_in) {
  PyValue n = std::move(n_in);
  // A float n must hold a whole number; int() refuses a NaN (Value) and an
  // infinity (Overflow, which computes nothing).
  if (n.is_float()) {
    if (!py_eq(n, TRY(py_int(n)))) return refuse(std::string(msg::prism_n_not_whole));
    n = TRY(py_int(n));
  }
  if (py_truthy(TRY(py_lt(n, integer(3)))) || py_truthy(TRY(py_lt(integer(200), n))))
    return refuse(std::string(msg::prism_n_range));
  PyResult measures = [&]() -> PyResult {
    const Wide side = wide(TRY(require_positive(side_in, text("side"))));
    const Wide height = wide(TRY(require_positive(height_in, text("height"))));
    const Wide sides = wide(n);
    // n s s / (4 tan(pi / n)).
    const Wide t1 = TRY(mul(TRY(mul(sides, side)), side));
    const PyValue t3 = TRY(py_math_call("tan", TRY(py_truediv(pi(), n))));
    const Wide base = TRY(div(t1, wide(TRY(py_mul(integer(4), t3)))));
    const Wide volume = TRY(mul(base, height));
    const Wide lateral = TRY(mul(TRY(mul(sides, side)), height));
    const Wide total = TRY(add(TRY(mul(TRY(mul(sides, side)), height)), TRY(mul(wide(integer(2)), base))));
    return wide_result({{"volume", volume}, {"lateral_area", lateral}, {"total_area", total}, {"base_area", base}});
  }();
  return within_float_range(std::move(measures), {"volume", "lateral_area", "total_area", "base_area"},
                            "side and height", msg::prism_bound);
}

namespace {

PyResult regular_prism_residual(PyValue inputs, PyValue outputs) {
  // 4 tan(pi/n) B = n s^2: the rounded base area multiplied out where the
  // solve divides, the side squared by a power.
  const PyValue b4 = TRY(py_mul(TRY(item(outputs, "base_area")), integer(4)));
  const PyValue tan = TRY(py_math_call("tan", TRY(py_truediv(pi(), TRY(item(inputs, "n"))))));
  const PyValue b_ref_side = TRY(py_mul(b4, tan));
  const PyValue n_s_sq = TRY(py_mul(TRY(item(inputs, "n")), TRY(py_pow(TRY(item(inputs, "side")), integer(2)))));
  const PyValue v = TRY(item(outputs, "volume"));
  const PyValue v_ref = TRY(py_mul(TRY(item(outputs, "base_area")), TRY(item(inputs, "height"))));
  const PyValue l = TRY(item(outputs, "lateral_area"));
  const PyValue l_ref =
      TRY(py_mul(TRY(py_mul(TRY(item(inputs, "n")), TRY(item(inputs, "side")))), TRY(item(inputs, "height"))));
  const PyValue t = TRY(item(outputs, "total_area"));
  const PyValue lateral = TRY(item(outputs, "lateral_area"));
  const PyValue t_ref = TRY(py_add(lateral, TRY(py_mul(integer(2), TRY(item(outputs, "base_area"))))));
  return max_rel_diff_of({{b_ref_side, n_s_sq}, {v, v_ref}, {l, l_ref}, {t, t_ref}});
}

std::optional<ExactMeasures> regular_prism_exact(const PyValue& inputs) {
  const auto d = input_decimals<3>(inputs, {"n", "side", "height"});
  if (!d) return std::nullopt;
  const auto& [n, side, height] = *d;
  // 4 tan(pi / n).
  Real four_tan = real_pi() / Real(n);
  mpfr_tan(four_tan.get(), four_tan.get(), MPFR_RNDN);
  four_tan = four_tan * Real(mpq_class(4));
  const Real base = Real(n * side * side) / four_tan;
  return ExactMeasures{{"volume", (base * Real(height)).to_double()},
                       {"lateral_area", Real(n * side * height).to_double()},
                       {"total_area", (Real(n * side * height) + base * Real(mpq_class(2))).to_double()},
                       {"base_area", base.to_double()}};
}

}  // namespace

PyResult check_regular_prism(PyValue inputs, PyValue outputs) {
  return judged_exactly(checked_at_scale(regular_prism_residual, inputs, outputs, kPrismLengths, kPrismMeasures),
                        inputs, outputs, kPrismLengths, regular_prism_exact);
}

// ---- platonic_solid ----

namespace {

// One row of the table: the counts V, E, F and the factors of the edge a in
// volume kV a^3, surface kS a^2, circumradius kR a and inradius kr a. The
// factors are the doubles of the closed forms evaluated left to right in
// double arithmetic (1 / (6 * sqrt(2)), sqrt(3), ...), which for seven of
// them is one unit in the last place off the correctly rounded closed form;
// each decimal below names its double exactly.
struct PlatonicRow {
  std::string_view name;
  std::int64_t v, e, f;
  double k_volume, k_surface, k_circumradius, k_inradius;
};

constexpr PlatonicRow kPlatonicRows[] = {
    {"tetrahedron", 4, 6, 4, 0.11785113019775791, 1.7320508075688772, 0.61237243569579447, 0.20412414523193148},
    {"cube", 8, 12, 6, 1.0, 6.0, 0.8660254037844386, 0.5},
    {"octahedron", 6, 12, 8, 0.47140452079103173, 3.4641016151377544, 0.70710678118654746, 0.40824829046386307},
    {"dodecahedron", 20, 30, 12, 7.6631189606246322, 20.645728807067602, 1.4012585384440734, 1.1135163644116068},
    {"icosahedron", 12, 30, 20, 2.1816949906249126, 8.6602540378443855, 0.95105651629515353, 0.75576131407617064},
};

PyValue build_platonic_table() {
  std::vector<PyPair> rows;
  rows.reserve(std::size(kPlatonicRows));
  for (const PlatonicRow& row : kPlatonicRows) {
    rows.emplace_back(text(row.name),
                      tuple_of({integer(row.v), integer(row.e), integer(row.f), num(row.k_volume), num(row.k_surface),
                                num(row.k_circumradius), num(row.k_inradius)}));
  }
  return py_dict_new(std::move(rows));
}

// The per-thread slot: unbuilt until the thread's first use, ready while the
// thread runs, destroyed once its thread-exit destructor has run.
enum class SlotState : std::uint8_t { Unbuilt, Ready, Destroyed };
constinit thread_local SlotState platonic_slot_state = SlotState::Unbuilt;

struct PlatonicTableSlot {
  PyValue table;
  // platonic_solid_table_destroy: the state says destroyed first, then the
  // thread's reference to the dict goes (with the member, after this body).
  ~PlatonicTableSlot() { platonic_slot_state = SlotState::Destroyed; }
};

}  // namespace

PyResult platonic_solid_table() {
  if (platonic_slot_state == SlotState::Destroyed) return PyError::other(std::string(msg::platonic_table_released));
  // Built, and its destructor registered, at the first pass on each thread
  // only; a thread that never asks builds nothing.
  thread_local PlatonicTableSlot slot{build_platonic_table()};
  platonic_slot_state = SlotState::Ready;
  return slot.table;
}

PyResult platonic_solid(PyValue solid, PyValue edge_in) {
  const PyValue table = TRY(platonic_solid_table());
  // The name first, exactly and case-sensitively: the edge is not looked at
  // for an unknown solid.
  if (!py_truthy(TRY(py_contains(table, solid)))) {
    const std::array<PyValue, 1> names{table};
    const PyValue joined = TRY(py_call_method(text(", "), "join", names));
    return refuse(std::string(msg::platonic_solid_one_of) + joined.as_str());
  }
  const PyValue edge = TRY(require_positive(edge_in, text("edge")));
  const auto row = TRY(unpack<7>(TRY(py_getitem(table, solid))));
  const PyValue& V = row[0];
  const PyValue& E = row[1];
  const PyValue& F = row[2];
  const PyValue euler = TRY(py_add(TRY(py_sub(V, E)), F));
  // An edge ** 3 beyond the float range (the power's Overflow error) or below
  // the normal floats, where it keeps a few bits or none, is taken again at
  // the edge's own scale: kV (m ** 3) 2^3e for the edge m 2^e, m in [0.5, 1),
  // rounded once. A volume beyond the largest float is refused; past an
  // overflowing edge ** 3 that is seen natively, on the same product of the
  // same doubles, before the product is taken as a step (the test only
  // chooses the route, as the refusal there always came before it).
  PyResult plain_cube = py_pow(edge, integer(3));
  if (plain_cube.is_error() && plain_cube.error().kind != PyErrorKind::Overflow) return plain_cube;
  PyValue volume;
  if (!plain_cube.is_error() && is_normal_float(plain_cube.value())) {
    volume = TRY(py_mul(row[3], TRY(std::move(plain_cube))));
  } else {
    const Wide a = wide(edge);
    const PyValue cube = TRY(py_pow(a.m, integer(3)));
    if (plain_cube.is_error() &&
        !std::isfinite(std::ldexp(row[3].as_float() * cube.as_float(), static_cast<int>(3 * a.e))))
      return refuse_beyond_float("edge", "volume", msg::platonic_bound);
    volume = narrow(wide_at(TRY(py_mul(row[3], cube)), 3 * a.e));
  }
  if (!std::isfinite(volume.as_float())) return refuse_beyond_float("edge", "volume", msg::platonic_bound);
  const PyValue surface = TRY(py_mul(TRY(py_mul(row[4], edge)), edge));
  const PyValue circumradius = TRY(py_mul(row[5], edge));
  const PyValue inradius = TRY(py_mul(row[6], edge));
  return result_dict({{"vertices", V},
                      {"edges", E},
                      {"faces", F},
                      {"euler_characteristic", euler},
                      {"volume", volume},
                      {"surface_area", surface},
                      {"circumradius", circumradius},
                      {"inradius", inradius}});
}

namespace {

// The Platonic solid's check: the counts against the table, and the
// measures against each other and the table's factors.
PyResult platonic_residual(PyValue inputs, PyValue outputs) {
  const PyValue table = TRY(platonic_solid_table());
  const auto row = TRY(unpack<7>(TRY(py_getitem(table, TRY(item(inputs, "solid"))))));
  const PyValue a = TRY(item(inputs, "edge"));
  // The counts against the table, Euler's 2 included.
  const PyValue counts = tuple_of({TRY(item(outputs, "vertices")), TRY(item(outputs, "edges")),
                                   TRY(item(outputs, "faces")), TRY(item(outputs, "euler_characteristic"))});
  if (!py_eq(counts, tuple_of({row[0], row[1], row[2], integer(2)}))) return num(1.0);
  // V = r S / 3 ties the volume and the inradius to the surface; only the
  // surface and the circumradius meet the table's factors.
  const PyValue v3 = TRY(py_mul(integer(3), TRY(item(outputs, "volume"))));
  const PyValue rs = TRY(py_mul(TRY(item(outputs, "inradius")), TRY(item(outputs, "surface_area"))));
  const PyValue cr = TRY(item(outputs, "circumradius"));
  const PyValue cr_ref = TRY(py_mul(row[5], a));
  const PyValue s = TRY(item(outputs, "surface_area"));
  const PyValue s_ref = TRY(py_mul(TRY(py_mul(row[4], a)), a));
  return max_rel_diff_of({{v3, rs}, {cr, cr_ref}, {s, s_ref}});
}

constexpr Degree kPlatonicLengths[] = {{"edge", 1}};
constexpr Degree kPlatonicMeasures[] = {
    {"volume", 3}, {"surface_area", 2}, {"circumradius", 1}, {"inradius", 1}};

}  // namespace

PyResult check_platonic_solid(PyValue inputs, PyValue outputs) {
  // Edges near the largest volume: 3 V or r S leaves the floats; the same
  // comparisons at a scale where they do not, which keeps every measure of at
  // least 1 at least 1 (a smaller one would be compared absolutely).
  return checked_at_scale(platonic_residual, inputs, outputs, kPlatonicLengths, kPlatonicMeasures);
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"cone_measures", solve_with<cone_measures>, check_cone_measures},
    {"cuboid_measures", solve_with<cuboid_measures>, check_cuboid_measures},
    {"cylinder_measures", solve_with<cylinder_measures>, check_cylinder_measures},
    {"frustum_measures", solve_with<frustum_measures>, run_check_frustum_measures},
    {"platonic_solid", solve_with<platonic_solid>, check_platonic_solid},
    {"pyramid_measures", solve_with<pyramid_measures>, run_check_pyramid_measures},
    {"regular_prism", solve_with<regular_prism>, check_regular_prism},
    {"sphere_measures", solve_with<sphere_measures>, check_sphere_measures},
    {"spherical_cap", solve_with<spherical_cap>, run_check_spherical_cap},
    {"spheroid_measures", solve_with<spheroid_measures>, check_spheroid_measures},
    {"torus_measures", solve_with<torus_measures>, check_torus_measures},
};

}  // namespace

std::span<const CapabilityProcedures> solids_procedures() { return kProcedures; }

}  // namespace merido
