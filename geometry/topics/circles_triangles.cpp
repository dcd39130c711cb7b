#include "geometry/topics/circles_triangles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pymethods.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/topics/procedures.hpp"

namespace merido {

using namespace frame;

namespace {

// sorted((to_fraction(a), to_fraction(b), to_fraction(c))), unpacked: the
// exact sides in ascending order, so the last one is the longest.
PyResultOf<std::array<PyValue, 3>> sorted_exact_sides(const PyValue& a, const PyValue& b, const PyValue& c) {
  const PyValue fa = TRY(to_fraction(a));
  const PyValue fb = TRY(to_fraction(b));
  const PyValue fc = TRY(to_fraction(c));
  return unpack<3>(TRY(py_sorted(tuple_of({fa, fb, fc}))));
}

// x * x + y * y - z * z, exact on the sides' rationals: positive for an acute
// triangle, zero for a right one, negative for an obtuse one.
PyResult pythagoras_excess(const PyValue& x, const PyValue& y, const PyValue& z) {
  const PyValue xx = TRY(py_mul(x, x));
  const PyValue yy = TRY(py_mul(y, y));
  const PyValue sum = TRY(py_add(xx, yy));
  const PyValue zz = TRY(py_mul(z, z));
  return py_sub(sum, zz);
}
// Its work: three products, a sum and a difference.
constexpr std::uint64_t kPythagorasExcessSteps = 5 * kOperatorSteps;

}  // namespace

// ---- circle_measures ----

namespace {

// pi r^2, 2 pi r and 2 r on the decimal of the radius, with pi itself.
template <class N>
void circle_measures_values(ShownValues<N>& s) {
  const N r = s.number("radius");
  const N pi = pi_of<N>();
  s.value("area", pi * r * r);
  s.value("circumference", 2.0 * pi * r);
  s.value("diameter", 2.0 * r);
}
constexpr ShownFormulas kCircleShown{circle_measures_values<FloatBall>, circle_measures_values<ExactNumber>};

}  // namespace

PyResult circle_measures(PyValue radius) {
  const PyValue r = TRY(require_positive(radius, text("radius")));
  const PyValue area = TRY(py_mul(TRY(py_mul(pi(), r)), r));
  if (!std::isfinite(area.as_float())) return refuse_beyond_float("radius", "area", msg::circle_area_bound);
  const PyValue circumference = TRY(py_mul(TRY(py_mul(integer(2), pi())), r));
  const PyValue diameter = TRY(py_mul(integer(2), r));
  return result_dict({{"area", area}, {"circumference", circumference}, {"diameter", diameter}});
}

PyResult check_circle_measures(PyValue inputs, PyValue outputs) {
  // Each pair is (output, reference); the check squares where the solve multiplies.
  const PyValue area = TRY(item(outputs, "area"));
  const PyValue area_ref = TRY(py_mul(pi(), TRY(py_pow(TRY(item(inputs, "radius")), integer(2)))));
  const PyValue circumference = TRY(item(outputs, "circumference"));
  const PyValue circumference_ref = TRY(py_mul(TRY(py_mul(integer(2), pi())), TRY(item(inputs, "radius"))));
  const PyValue diameter = TRY(item(outputs, "diameter"));
  const PyValue diameter_ref = TRY(py_mul(integer(2), TRY(item(inputs, "radius"))));
  return max_rel_diff_of({{area, area_ref}, {circumference, circumference_ref}, {diameter, diameter_ref}});
}

// ---- annulus_area ----

namespace {

// pi (R - r)(R + r) on the decimals of the radii: radii so nearly equal that
// their floats' difference keeps few digits still show the ring's own.
template <class N>
void annulus_area_values(ShownValues<N>& s) {
  const N R = s.number("outer"), r = s.number("inner");
  s.value("area", pi_of<N>() * (R - r) * (R + r));
}
// The check's relation: the area against the difference of the two circles'
// areas, which cancels in floats where the radii are nearly equal.
template <class N>
void annulus_area_relation(ShownCheck<N>& c) {
  const N pi = pi_of<N>();
  c.close(c.output("area"), pi * square(c.number("outer")) - pi * square(c.number("inner")));
}
constexpr ShownFormulas kAnnulusShown{annulus_area_values<FloatBall>,
                                      annulus_area_values<ExactNumber>,
                                      nullptr,
                                      {annulus_area_relation<FloatBall>, annulus_area_relation<ExactNumber>}};

}  // namespace

PyResult annulus_area(PyValue outer, PyValue inner) {
  const PyValue big = TRY(require_positive(outer, text("outer radius")));
  const PyValue small = TRY(require_positive(inner, text("inner radius")));
  if (py_truthy(TRY(py_le(big, small)))) return refuse("the inner radius must be smaller than the outer radius");
  // pi (R - r)(R + r): the factored form, which the check does not use.
  const PyValue scaled = TRY(py_mul(pi(), TRY(py_sub(big, small))));
  const PyValue area = TRY(py_mul(scaled, TRY(py_add(big, small))));
  if (!std::isfinite(area.as_float())) return refuse_beyond_float("outer radius", "area", msg::annulus_area_bound);
  return result_dict({{"area", area}});
}

PyResult check_annulus_area(PyValue inputs, PyValue outputs) {
  // The area against the difference of the two circles' areas. Where that
  // difference cancels (radii nearly equal) or a square overflows (radii
  // beyond 1.3e154), this test says little either way; the shown digits are
  // judged on the decimals as every shown value is.
  const PyValue a = TRY(item(outputs, "area"));
  const PyValue big = TRY(py_mul(pi(), TRY(py_pow(TRY(item(inputs, "outer")), integer(2)))));
  const PyValue small = TRY(py_mul(pi(), TRY(py_pow(TRY(item(inputs, "inner")), integer(2)))));
  return rel_diff(a, TRY(py_sub(big, small)));
}

// ---- the exact native stretch of the triangle sides ----
//
// The counted path turns each side into the Fraction of its shortest decimal
// text, sorts the three and compares sums and products of them: sorting counts
// no work, so the steps are the validation's three <= (each side's one, up to
// the first refusal), its x + y and <=, the excess's three products, sum and
// difference, and one < unless the excess is 0; the check's are the excess,
// (2 x) y, the quotient and one < unless the quotient is 0. The stretch
// decides the same on integers: sides whose Fractions are all small and whose
// values, brought to one common denominator, have numerators that fit 64 bits.
// Each square of such a numerator is below 2^126, so x x + y y - z z and
// (2 x) y are exact in 128 bits, and their signs are the signs the rationals
// have (the common denominator is positive). Sides outside that form, and a
// budget that cannot take the steps at once, go the counted path.

namespace {

using i128 = __int128;

// The sides' names, in the order they are read and refused.
constexpr std::string_view kSideNames[] = {"a", "b", "c"};

// The exact value of a finite float or an int as to_fraction makes it, in the
// small form; nothing for a Fraction beyond it. A float that is an integer
// below 2^53 in magnitude has that integer as its shortest decimal: a text
// that reads back to it is within half a unit (at most 1/2) of it, and any
// other such text has a digit after the point, so it is longer.
std::optional<SmallFraction> small_exact(const PyValue& v) {
  if (v.is_int()) return SmallFraction{v.as_int(), 1};
  const double d = v.as_float();
  if (std::fabs(d) < 0x1p53 && std::trunc(d) == d) return SmallFraction{static_cast<std::int64_t>(d), 1};
  PyResult exact = to_fraction(v);
  if (exact.is_error()) return std::nullopt;
  return small_fraction_of(exact.value());
}

// Three small rationals as numerators over their least common denominator,
// in ascending order; nothing when the denominator or a numerator leaves 64
// bits (or is the most negative one, whose square would not fit).
std::optional<std::array<std::int64_t, 3>> sorted_on_common_scale(const std::array<SmallFraction, 3>& q) {
  std::int64_t scale = 1;
  for (const SmallFraction& f : q) {
    // Decimal sides mostly share their largest denominator: no gcd then.
    if (scale % f.den == 0) continue;
    if (__builtin_mul_overflow(scale / std::gcd(scale, f.den), f.den, &scale)) return std::nullopt;
  }
  std::array<std::int64_t, 3> v{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (__builtin_mul_overflow(q[i].num, scale / q[i].den, &v[i]) || v[i] == INT64_MIN) return std::nullopt;
  }
  if (v[1] < v[0]) std::swap(v[0], v[1]);
  if (v[2] < v[1]) std::swap(v[1], v[2]);
  if (v[1] < v[0]) std::swap(v[0], v[1]);
  return v;
}

// x x + y y - z z on the scaled sides, exact.
i128 scaled_pythagoras_excess(const std::array<std::int64_t, 3>& s) {
  const i128 x = s[0], y = s[1], z = s[2];
  return x * x + y * y - z * z;
}

// The words of the answer, by the number of distinct sides less one and by
// the sign of the excess plus one.
constexpr std::string_view kSideWords[] = {"equilateral", "isosceles", "scalene"};
constexpr std::string_view kAngleWords[] = {"obtuse", "right", "acute"};

// The side word's place of sides in ascending order: x == z means all three
// agree.
int side_word(const std::array<std::int64_t, 3>& s) {
  if (s[0] == s[2]) return 0;
  if (s[0] == s[1] || s[1] == s[2]) return 1;
  return 2;
}

int sign_of(i128 v) { return (v > 0) - (v < 0); }

// {"by_sides": ..., "by_angles": ...} as result_dict builds it, from strs made
// once per thread: a str is immutable, so one value may stand in every answer.
PyValue classify_answer(int side, int angle) {
  thread_local const std::array<PyValue, 8> texts{
      interned_name("by_sides"), interned_name("by_angles"), text(kSideWords[0]),  text(kSideWords[1]),
      text(kSideWords[2]),       text(kAngleWords[0]),      text(kAngleWords[1]), text(kAngleWords[2])};
  return py_dict_new({{texts[0], texts[2 + side]}, {texts[1], texts[5 + angle]}});
}

// The work of validate_triangle_sides on three sides it takes (see below):
// each side's require_positive, then x + y and its <= (sorting counts none).
constexpr std::uint64_t kValidateSidesSteps = 3 * kRequirePositiveSteps + 2 * kOperatorSteps;

// What validate_triangle_sides makes of three sides, decided natively: the
// refusal and the steps taken up to it, or the sides' floats in the order
// given and their exact values sorted on one scale (the validation's
// steps). Nothing when a side the validation looks at is not a float or an
// int, or the exact values leave the scaled form.
struct NativeSides {
  std::uint64_t steps = 0;
  std::optional<PyError> refusal;
  std::array<double, 3> floats{};
  std::array<std::int64_t, 3> sorted{};
};

std::optional<NativeSides> native_sides(const PyValue& a, const PyValue& b, const PyValue& c) {
  if (!native_stretches) return std::nullopt;
  const std::array<const PyValue*, 3> sides{&a, &b, &c};
  NativeSides out;
  // require_positive of each side in turn: a float is itself, an int its
  // nearest double; not finite is refused before that side's <=, not
  // positive after it.
  for (std::size_t i = 0; i < 3; ++i) {
    const PyValue& s = *sides[i];
    if (!s.is_float() && !s.is_int()) return std::nullopt;
    const double d = s.is_float() ? s.as_float() : static_cast<double>(s.as_int());
    if (!std::isfinite(d)) {
      out.steps = i * kRequirePositiveSteps;
      out.refusal = refuse(std::string(kSideNames[i]) + std::string(msg::must_be_finite));
      return out;
    }
    if (d <= 0.0) {
      out.steps = (i + 1) * kRequirePositiveSteps;
      out.refusal = refuse(std::string(kSideNames[i]) + std::string(msg::must_be_positive));
      return out;
    }
    out.floats[i] = d;
  }
  std::array<SmallFraction, 3> exact;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<SmallFraction> q = small_exact(num(out.floats[i]));
    if (!q) return std::nullopt;
    exact[i] = *q;
  }
  const auto sorted = sorted_on_common_scale(exact);
  if (!sorted) return std::nullopt;
  out.sorted = *sorted;
  out.steps = kValidateSidesSteps;
  if (static_cast<i128>(out.sorted[0]) + out.sorted[1] <= out.sorted[2]) {
    out.refusal = refuse(std::string(msg::triangle_inequality));
  }
  return out;
}

// The validation's refusal natively, once its steps are taken; nothing when
// the budget cannot take them.
std::optional<PyResult> native_refusal(NativeSides& sides) {
  if (!take_work(sides.steps)) return std::nullopt;
  return PyResult(std::move(*sides.refusal));
}

std::optional<PyResult> native_validate_triangle_sides(const PyValue& a, const PyValue& b, const PyValue& c) {
  std::optional<NativeSides> sides = native_sides(a, b, c);
  if (!sides) return std::nullopt;
  if (sides->refusal) return native_refusal(*sides);
  if (!take_work(sides->steps)) return std::nullopt;
  return PyResult(tuple_of({num(sides->floats[0]), num(sides->floats[1]), num(sides->floats[2])}));
}

std::optional<PyResult> native_triangle_classify(const PyValue& a, const PyValue& b, const PyValue& c) {
  std::optional<NativeSides> sides = native_sides(a, b, c);
  if (!sides) return std::nullopt;
  if (sides->refusal) return native_refusal(*sides);
  const i128 d = scaled_pythagoras_excess(sides->sorted);
  // The excess, and 0 < d unless it is 0.
  if (!take_work(sides->steps + kPythagorasExcessSteps + (d != 0 ? kOperatorSteps : 0))) return std::nullopt;
  return PyResult(classify_answer(side_word(sides->sorted), sign_of(d) + 1));
}

// inputs[key] of a dict, without its error: a missing key or a dict that is
// not one leaves the check to the counted path, which reports it.
const PyValue* input_of(const PyValue& inputs, std::string_view key) {
  for (const auto& [k, v] : inputs.dict_pairs()) {
    if (k.is_str() && k.as_str() == key) return &v;
  }
  return nullptr;
}

// Whether the output word equals `word`, as == compares a value with a str.
bool word_is(const PyValue& value, std::string_view word) {
  if (value.is_str()) return value.as_str() == word;
  return py_eq(value, text(word));
}

// outputs["by_angles"] == angle and outputs["by_sides"] == side word, the
// side word looked at only when the angle agrees.
PyResult words_agree(const PyValue& outputs, std::string_view angle, std::string_view side) {
  if (!word_is(TRY(item(outputs, "by_angles")), angle)) return PyValue::from_bool(false);
  return PyValue::from_bool(word_is(TRY(item(outputs, "by_sides")), side));
}

std::optional<PyResult> native_check_triangle_classify(const PyValue& inputs, const PyValue& outputs) {
  if (!native_stretches || !inputs.is_dict()) return std::nullopt;
  // The inputs as to_fraction reads them: a finite float by its shortest
  // decimal, an int as itself; anything else fails or converts the long way.
  std::array<SmallFraction, 3> exact;
  for (std::size_t i = 0; i < 3; ++i) {
    const PyValue* v = input_of(inputs, kSideNames[i]);
    if (v == nullptr || !(v->is_int() || (v->is_float() && std::isfinite(v->as_float())))) return std::nullopt;
    const std::optional<SmallFraction> q = small_exact(*v);
    if (!q) return std::nullopt;
    exact[i] = *q;
  }
  const auto sorted = sorted_on_common_scale(exact);
  if (!sorted) return std::nullopt;
  const std::array<std::int64_t, 3>& s = *sorted;
  // q = excess / ((2 x) y): its sign is the product of theirs; a zero
  // denominator is the counted path's ZeroDivision.
  const i128 numerator = scaled_pythagoras_excess(s);
  const i128 denominator = 2 * static_cast<i128>(s[0]) * s[1];
  if (denominator == 0) return std::nullopt;
  const int q_sign = denominator > 0 ? sign_of(numerator) : -sign_of(numerator);
  // The excess, the denominator's two products, the quotient, and q < 0
  // unless q is 0.
  constexpr std::uint64_t kQuotientSteps = kPythagorasExcessSteps + 2 * kOperatorSteps + kOperatorSteps;
  if (!take_work(kQuotientSteps + (q_sign != 0 ? kOperatorSteps : 0))) return std::nullopt;
  const std::string_view angle = kAngleWords[q_sign + 1];
  // len(set([x, y, z])) of the sorted sides.
  const int distinct = 1 + (s[0] != s[1] ? 1 : 0) + (s[1] != s[2] ? 1 : 0);
  return words_agree(outputs, angle, kSideWords[distinct - 1]);
}

}  // namespace

// ---- triangle sides ----

PyResult validate_triangle_sides(const PyValue& a, const PyValue& b, const PyValue& c) {
  if (std::optional<PyResult> native = native_validate_triangle_sides(a, b, c)) return std::move(*native);
  // Each side is checked whole (finite, then positive) before the next.
  const PyValue fa = TRY(require_positive(a, text("a")));
  const PyValue fb = TRY(require_positive(b, text("b")));
  const PyValue fc = TRY(require_positive(c, text("c")));
  // With x and y the two shorter sides one exact test covers all three
  // inequalities; a degenerate triangle (x + y == z) is refused too. Exact,
  // so 0.1, 0.2, 0.3 is flat, as written.
  const auto [x, y, z] = TRY(sorted_exact_sides(fa, fb, fc));
  if (py_truthy(TRY(py_le(TRY(py_add(x, y)), z)))) return refuse(std::string(msg::triangle_inequality));
  return tuple_of({fa, fb, fc});
}

// ---- triangle_classify ----

PyResult triangle_classify(PyValue a, PyValue b, PyValue c) {
  if (std::optional<PyResult> native = native_triangle_classify(a, b, c)) return std::move(*native);
  const auto sides = TRY(unpack<3>(TRY(validate_triangle_sides(a, b, c))));
  const auto [x, y, z] = TRY(sorted_exact_sides(sides[0], sides[1], sides[2]));
  // Sorted, so x == z means all three are equal.
  std::string_view by_sides = "scalene";
  if (py_eq(x, z)) {
    by_sides = "equilateral";
  } else if (py_eq(x, y) || py_eq(y, z)) {
    by_sides = "isosceles";
  }
  // The converse of Pythagoras on the longest side, exact: 0.5, 1.2, 1.3 is
  // right although its doubles are not.
  const PyValue d = TRY(pythagoras_excess(x, y, z));
  std::string_view by_angles = "obtuse";
  if (py_eq(d, integer(0))) {
    by_angles = "right";
  } else if (py_truthy(TRY(py_lt(integer(0), d)))) {
    by_angles = "acute";
  }
  return result_dict({{"by_sides", text(by_sides)}, {"by_angles", text(by_angles)}});
}

PyResult check_triangle_classify(PyValue inputs, PyValue outputs) {
  if (std::optional<PyResult> native = native_check_triangle_classify(inputs, outputs)) return std::move(*native);
  // Another route to the same words: the exact cosine of the largest angle
  // (law of cosines) and the count of distinct sides. The sides passed the
  // solve's validation, which is not repeated here.
  const PyValue ia = TRY(item(inputs, "a"));
  const PyValue fa = TRY(to_fraction(ia));
  const PyValue ib = TRY(item(inputs, "b"));
  const PyValue fb = TRY(to_fraction(ib));
  const PyValue ic = TRY(item(inputs, "c"));
  const PyValue fc = TRY(to_fraction(ic));
  const auto [x, y, z] = TRY(unpack<3>(TRY(py_sorted(tuple_of({fa, fb, fc})))));
  const PyValue numerator = TRY(pythagoras_excess(x, y, z));
  const PyValue denominator = TRY(py_mul(TRY(py_mul(integer(2), x)), y));
  const PyValue q = TRY(py_truediv(numerator, denominator));
  std::string_view angle = "acute";
  if (py_eq(q, integer(0))) {
    angle = "right";
  } else if (py_truthy(TRY(py_lt(q, integer(0))))) {
    angle = "obtuse";
  }
  const PyValue n = TRY(py_len(TRY(py_set(list_of({x, y, z})))));
  // `and`: the side words are looked at only when the angle words agree.
  if (!py_eq(TRY(item(outputs, "by_angles")), text(angle))) return PyValue::from_bool(false);
  const PyValue by_sides = TRY(item(outputs, "by_sides"));
  const PyValue words = py_dict_new({{integer(1), text("equilateral")},
                                     {integer(2), text("isosceles")},
                                     {integer(3), text("scalene")}});
  return PyValue::from_bool(py_eq(by_sides, TRY(py_getitem(words, n))));
}

namespace {

// Whether two sides are equal, by the sign of their difference: two inputs
// whose doubles are equal print as one decimal, so the float filter decides
// equality as well as every difference its ball keeps away from 0.
template <class N>
bool equal_sides(ShownValues<N>& s, const N& x, const N& y) {
  if constexpr (std::is_same_v<N, FloatBall>) {
    if (x.finite() && y.finite() && x.mid == y.mid) return true;
  }
  return s.sign(x - y) == 0;
}

// The words on the decimals of the sides. The largest angle is opposite the
// longest side x, where y^2 + z^2 - x^2 is the least of the three such
// excesses: the triangle is obtuse where one excess is negative, right where
// none is and one is 0, acute where all are positive.
template <class N>
void triangle_classify_values(ShownValues<N>& s) {
  const N a = s.number("a"), b = s.number("b"), c = s.number("c");
  const bool ab = equal_sides(s, a, b), bc = equal_sides(s, b, c), ac = equal_sides(s, a, c);
  s.label("by_sides", ab && bc ? kSideWords[0] : ab || bc || ac ? kSideWords[1] : kSideWords[2]);
  const int excess[] = {s.sign(b * b + c * c - a * a), s.sign(a * a + c * c - b * b), s.sign(a * a + b * b - c * c)};
  const int least = std::min({excess[0], excess[1], excess[2]});
  s.label("by_angles", kAngleWords[least + 1]);
}
constexpr ShownFormulas kClassifyShown{triangle_classify_values<FloatBall>, triangle_classify_values<ExactNumber>};

}  // namespace

// ---- triangle_cevians ----

namespace {

// The median to side A: sqrt(2 B^2 + 2 C^2 - A^2) / 2.
PyResult median_length(const PyValue& A, const PyValue& B, const PyValue& C) {
  const PyValue bb = TRY(py_mul(TRY(py_mul(integer(2), B)), B));
  const PyValue cc = TRY(py_mul(TRY(py_mul(integer(2), C)), C));
  const PyValue sum = TRY(py_add(bb, cc));
  const PyValue aa = TRY(py_mul(A, A));
  const PyValue root = TRY(py_math_call("sqrt", TRY(py_sub(sum, aa))));
  return py_mul(num(0.5), root);
}

// The bisector of the angle between B and C, running to side A:
// sqrt(B C ((B + C)^2 - A^2)) / (B + C), the difference of squares factored so
// that nothing under the root cancels.
PyResult bisector_length(const PyValue& A, const PyValue& B, const PyValue& C) {
  const PyValue bc = TRY(py_mul(B, C));
  const PyValue wide = TRY(py_add(TRY(py_add(B, C)), A));
  const PyValue p = TRY(py_mul(bc, wide));
  const PyValue narrow = TRY(py_sub(TRY(py_add(B, C)), A));
  const PyValue root = TRY(py_math_call("sqrt", TRY(py_mul(p, narrow))));
  return py_truediv(root, TRY(py_add(B, C)));
}

// A cevian function value of the solve; it captures nothing and takes the
// side it runs to, then the other two.
template <PyResult (*Length)(const PyValue&, const PyValue&, const PyValue&)>
PyValue cevian_function(std::string_view name) {
  return py_function_new([name](std::span<const PyValue> args) -> PyResult {
    if (args.size() != 3) return PyError::type(std::string(name) + "() takes 3 positional arguments");
    return Length(args[0], args[1], args[2]);
  });
}

PyResult call3(const PyValue& f, const PyValue& x, const PyValue& y, const PyValue& z) {
  const std::array<PyValue, 3> args{x, y, z};
  return py_call(f, args);
}

}  // namespace

namespace {

constexpr std::string_view kCevianNames[] = {"median_a",   "median_b",   "median_c",   "altitude_a", "altitude_b",
                                             "altitude_c", "bisector_a", "bisector_b", "bisector_c"};

// The power of two that brings the largest of the sides into [1, 2).
int unit_side_exponent(const PyValue& a, const PyValue& b, const PyValue& c) {
  double largest = 0.0;
  for (const PyValue* v : {&a, &b, &c}) largest = std::fmax(largest, std::fabs(float_operand(*v).value_or(0.0)));
  int e = 0;
  std::frexp(largest, &e);
  return largest > 0.0 ? 1 - e : 0;
}

// The medians, altitudes and bisectors of the triangle with these sides;
// `heron_normal` tells whether Heron's product was a normal float, so that
// the altitudes drawn from it carry its precision.
PyResult cevian_lengths(const PyValue& a, const PyValue& b, const PyValue& c, bool& heron_normal) {
  // Heron's formula in its stable form, on the sides largest first:
  // every factor is a sum or a difference of sides that does not cancel.
  const auto [s1, s2, s3] = TRY(unpack<3>(TRY(py_sorted(tuple_of({a, b, c}), true))));
  const PyValue f1 = TRY(py_add(s1, TRY(py_add(s2, s3))));
  const PyValue f2 = TRY(py_sub(s3, TRY(py_sub(s1, s2))));
  const PyValue p12 = TRY(py_mul(f1, f2));
  const PyValue f3 = TRY(py_add(s3, TRY(py_sub(s1, s2))));
  const PyValue p123 = TRY(py_mul(p12, f3));
  const PyValue f4 = TRY(py_add(s1, TRY(py_sub(s2, s3))));
  const PyValue p1234 = TRY(py_mul(p123, f4));
  heron_normal = std::isnormal(p1234.as_float());
  const PyValue K = TRY(py_mul(num(0.25), TRY(py_math_call("sqrt", p1234))));
  // The two cevian functions, made for this call.
  const PyValue median = cevian_function<median_length>("triangle_cevians_nested2");
  const PyValue bisector = cevian_function<bisector_length>("triangle_cevians_nested1");
  // Each item in its turn; the outputs follow the sides as given, not the
  // sorted ones.
  const PyValue median_a = TRY(call3(median, a, b, c));
  const PyValue median_b = TRY(call3(median, b, a, c));
  const PyValue median_c = TRY(call3(median, c, a, b));
  const PyValue altitude_a = TRY(py_truediv(TRY(py_mul(integer(2), K)), a));
  const PyValue altitude_b = TRY(py_truediv(TRY(py_mul(integer(2), K)), b));
  const PyValue altitude_c = TRY(py_truediv(TRY(py_mul(integer(2), K)), c));
  const PyValue bisector_a = TRY(call3(bisector, a, b, c));
  const PyValue bisector_b = TRY(call3(bisector, b, a, c));
  const PyValue bisector_c = TRY(call3(bisector, c, a, b));
  return result_dict({{"median_a", median_a},
                      {"median_b", median_b},
                      {"median_c", median_c},
                      {"altitude_a", altitude_a},
                      {"altitude_b", altitude_b},
                      {"altitude_c", altitude_c},
                      {"bisector_a", bisector_a},
                      {"bisector_b", bisector_b},
                      {"bisector_c", bisector_c}});
}

// The result dict of the nine lengths in the order of the outputs.
template <class T>
PyValue cevian_dict(const std::array<T, 9>& v) {
  const auto at = [&](std::size_t i) -> PyValue {
    if constexpr (std::is_same_v<T, double>) {
      return num(v[i]);
    } else {
      return v[i];
    }
  };
  return result_dict({{kCevianNames[0], at(0)},
                      {kCevianNames[1], at(1)},
                      {kCevianNames[2], at(2)},
                      {kCevianNames[3], at(3)},
                      {kCevianNames[4], at(4)},
                      {kCevianNames[5], at(5)},
                      {kCevianNames[6], at(6)},
                      {kCevianNames[7], at(7)},
                      {kCevianNames[8], at(8)}});
}

// A float value for each length, for the shown values to settle: sides
// whose floats make no triangle although their decimals do (the exact
// validation passed them) have float formulas that take the root of a
// negative number.
PyValue unsettled_cevians() {
  std::array<double, std::size(kCevianNames)> v;
  v.fill(std::numeric_limits<double>::quiet_NaN());
  return cevian_dict(v);
}

// Whether the float formulas took the root of a negative number.
bool flat_in_floats(const PyResult& lengths) {
  return lengths.is_error() && lengths.error().kind == PyErrorKind::Value;
}

// The nine lengths on the decimals of the sides, each formula once, for the
// side x it runs to with y and z the other two: the median
// sqrt(2 y^2 + 2 z^2 - x^2) / 2, the altitude 2K / x with Heron's
// 16 K^2 = (x + y + z)(y + z - x)(x - y + z)(x + y - z), the bisector
// sqrt(y z (y + z + x)(y + z - x)) / (y + z).
template <class N>
N median_to(const N& x, const N& y, const N& z) {
  return sqrt(2.0 * y * y + 2.0 * z * z - x * x) / 2.0;
}
template <class N>
N bisector_to(const N& x, const N& y, const N& z) {
  const N yz = y + z;
  return sqrt(y * z * (yz + x) * (yz - x)) / yz;
}

template <class N>
void triangle_cevians_values(ShownValues<N>& s) {
  const N a = s.number("a"), b = s.number("b"), c = s.number("c");
  const N twice_area = sqrt((a + b + c) * (b + c - a) * (a - b + c) * (a + b - c)) / 2.0;
  // Each side with the other two, in the order of the outputs.
  const std::array<std::array<const N*, 3>, 3> sides{{{&a, &b, &c}, {&b, &a, &c}, {&c, &a, &b}}};
  for (std::size_t i = 0; i < 3; ++i) s.value(kCevianNames[i], median_to(*sides[i][0], *sides[i][1], *sides[i][2]));
  for (std::size_t i = 0; i < 3; ++i) s.value(kCevianNames[3 + i], twice_area / *sides[i][0]);
  for (std::size_t i = 0; i < 3; ++i)
    s.value(kCevianNames[6 + i], bisector_to(*sides[i][0], *sides[i][1], *sides[i][2]));
}

// 2^k in either instance, as two factors so that every k a side's exponent
// gives is one.
template <class N>
N power_of_two(int k) {
  return N(std::ldexp(1.0, k / 2)) * N(std::ldexp(1.0, k - k / 2));
}

// Whether every pair is within rel_diff's bound, for a check whose first
// look ends it where it passes: nothing where this instance cannot tell,
// which leaves the relation to the next.
template <class N>
std::optional<bool> all_close(ShownCheck<N>& c, const std::vector<std::array<N, 2>>& pairs) {
  bool open = false;
  for (const auto& [p, q] : pairs) {
    const N scale = larger(N(1.0), larger(abs(p), abs(q)));
    const std::optional<int> s = c.known_sign(N(kResidualThreshold) * scale - abs(p - q));
    if (!s) {
      open = true;
    } else if (*s < 0) {
      return false;
    }
  }
  if (!open) return true;
  c.leave_open();
  return std::nullopt;
}

// The check's nine pairs on the sides and the outputs scaled by 2^k: Stewart's
// theorem for the median and the bisector to each side, each side times its
// altitude against twice the area from the law of cosines, with its sine as
// 1 - cos^2 C or, `factored`, as the product of its two factors.
template <class N>
std::vector<std::array<N, 2>> cevian_pairs(ShownCheck<N>& c, const N& a, const N& b, const N& c_side, const N& scale,
                                           bool factored) {
  std::vector<std::array<N, 2>> pairs;
  pairs.reserve(std::size(kCevianNames));
  const std::array<std::array<const N*, 3>, 3> sides{{{&a, &b, &c_side}, {&b, &a, &c_side}, {&c_side, &a, &b}}};
  for (std::size_t i = 0; i < 3; ++i) {
    const N &x = *sides[i][0], &y = *sides[i][1], &z = *sides[i][2];
    const N m = c.output(kCevianNames[i]) * scale;
    pairs.push_back({y * y * x / 2.0 + z * z * x / 2.0, x * (m * m + x * x / 4.0)});
    const N u = x * z / (y + z), v = x * y / (y + z);
    const N t = c.output(kCevianNames[6 + i]) * scale;
    pairs.push_back({y * y * u + z * z * v, x * (t * t + u * v)});
  }
  const N ab2 = 2.0 * a * b;
  N sin_sq;
  if (factored) {
    const N a_less_b = a - b, a_and_b = a + b;
    sin_sq = (c_side + a_less_b) * (c_side - a_less_b) / ab2 * ((a_and_b + c_side) * (a_and_b - c_side) / ab2);
  } else {
    const N cos_c = (a * a + b * b - c_side * c_side) / ab2;
    sin_sq = 1.0 - cos_c * cos_c;
  }
  const N area = 0.5 * a * b * sqrt(larger(N(0.0), sin_sq));
  for (std::size_t i = 0; i < 3; ++i) pairs.push_back({*sides[i][0] * (c.output(kCevianNames[3 + i]) * scale), 2.0 * area});
  return pairs;
}

// The check's relation: its first look on the sides as given; where that
// fails, its second on the triangle scaled to a largest side in [1, 2) with
// the factored sine. Sides whose floats make no triangle or a thin one, and
// sides whose products leave the floats, fail the float check on right
// lengths.
template <class N>
void triangle_cevians_relation(ShownCheck<N>& c) {
  const N a = c.number("a"), b = c.number("b"), c_side = c.number("c");
  const std::optional<bool> first = all_close(c, cevian_pairs(c, a, b, c_side, N(1.0), false));
  if (!first || *first) return;
  double largest = 0.0;
  for (const std::string_view name : {"a", "b", "c"}) largest = std::fmax(largest, std::fabs(c.float_number(name)));
  int e = 0;
  std::frexp(largest, &e);
  const N scale = power_of_two<N>(largest > 0.0 ? 1 - e : 0);
  for (const auto& [p, q] : cevian_pairs(c, a * scale, b * scale, c_side * scale, scale, true)) c.close(p, q);
}
constexpr ShownFormulas kCeviansShown{triangle_cevians_values<FloatBall>,
                                      triangle_cevians_values<ExactNumber>,
                                      nullptr,
                                      {triangle_cevians_relation<FloatBall>, triangle_cevians_relation<ExactNumber>}};

}  // namespace

PyResult triangle_cevians(PyValue a, PyValue b, PyValue c) {
  // The validated sides, in the order given.
  {
    auto sides = TRY(unpack<3>(TRY(validate_triangle_sides(a, b, c))));
    a = std::move(sides[0]);
    b = std::move(sides[1]);
    c = std::move(sides[2]);
  }
  bool heron_normal = true;
  PyResult plain = cevian_lengths(a, b, c, heron_normal);
  if (flat_in_floats(plain)) return unsettled_cevians();
  const PyValue lengths = TRY(std::move(plain));
  const int k = unit_side_exponent(a, b, c);
  if (heron_normal || k == 0) return lengths;
  // Sides whose fourth powers leave the normal floats: the same steps on the
  // triangle scaled by a power of two, its largest side in [1, 2), and every
  // length scaled back, which is exact.
  PyResult scaled =
      cevian_lengths(times_power_of_two(a, k), times_power_of_two(b, k), times_power_of_two(c, k), heron_normal);
  if (flat_in_floats(scaled)) return unsettled_cevians();
  const PyValue unit = TRY(std::move(scaled));
  std::array<PyValue, std::size(kCevianNames)> v;
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = times_power_of_two(TRY(item(unit, kCevianNames[i])), -k);
  return cevian_dict(v);
}

namespace {

// Stewart's theorem and the area of the triangle with sides a, b, c against
// the outputs, each scaled by 2^k. The area comes from the law of cosines as
// 1 - cos^2 C, or, `factored`, as (1 - cos C)(1 + cos C) with each factor
// written in the sides, which does not cancel for a thin triangle.
PyResult cevian_residual(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& outputs, int k,
                         bool factored) {
  const auto output = [&](std::string_view name) -> PyResult {
    return times_power_of_two(TRY(item(outputs, name)), k);
  };
  // The pairs of values that must agree.
  const PyValue pairs = list_of({});
  // Stewart's theorem for the median and the bisector to each side x, with
  // y and z the other two: y^2 m + z^2 n = x (d^2 + m n) for a cevian d whose
  // foot cuts x into m (next to z) and n (next to y).
  const struct {
    const PyValue& x;
    const PyValue& y;
    const PyValue& z;
    std::string_view name;
  } cevians[] = {{a, b, c, "a"}, {b, a, c, "b"}, {c, a, b, "c"}};
  const PyValue two = integer(2);
  for (const auto& [x, y, z, name] : cevians) {
    // The median's foot halves x.
    const PyValue m = TRY(output("median_" + std::string(name)));
    const PyValue yyx = TRY(py_mul(TRY(py_mul(y, y)), x));
    const PyValue left_y = TRY(py_truediv(yyx, two));
    const PyValue zzx = TRY(py_mul(TRY(py_mul(z, z)), x));
    const PyValue left_z = TRY(py_truediv(zzx, two));
    const PyValue median_left = TRY(py_add(left_y, left_z));
    const PyValue mm = TRY(py_mul(m, m));
    const PyValue quarter = TRY(py_truediv(TRY(py_mul(x, x)), integer(4)));
    const PyValue median_right = TRY(py_mul(x, TRY(py_add(mm, quarter))));
    TRY(py_call_method(pairs, "append", std::array<PyValue, 1>{tuple_of({median_left, median_right})}));
    // The bisector's foot cuts x in the ratio z : y.
    const PyValue u = TRY(py_truediv(TRY(py_mul(x, z)), TRY(py_add(y, z))));
    const PyValue v = TRY(py_truediv(TRY(py_mul(x, y)), TRY(py_add(y, z))));
    // Stewart's theorem for the bisector.
    const PyValue t = TRY(output("bisector_" + std::string(name)));
    const PyValue yyu = TRY(py_mul(TRY(py_mul(y, y)), u));
    const PyValue zzv = TRY(py_mul(TRY(py_mul(z, z)), v));
    const PyValue bisector_left = TRY(py_add(yyu, zzv));
    const PyValue tt = TRY(py_mul(t, t));
    const PyValue uv = TRY(py_mul(u, v));
    const PyValue bisector_right = TRY(py_mul(x, TRY(py_add(tt, uv))));
    TRY(py_call_method(pairs, "append", std::array<PyValue, 1>{tuple_of({bisector_left, bisector_right})}));
  }
  // The area from the law of cosines, another route than Heron's.
  const PyValue aa = TRY(py_mul(a, a));
  const PyValue bb = TRY(py_mul(b, b));
  const PyValue sum = TRY(py_add(aa, bb));
  const PyValue cc = TRY(py_mul(c, c));
  const PyValue cos_num = TRY(py_sub(sum, cc));
  const PyValue cos_den = TRY(py_mul(TRY(py_mul(two, a)), b));
  const PyValue cos_c = TRY(py_truediv(cos_num, cos_den));
  const PyValue half_ab = TRY(py_mul(TRY(py_mul(num(0.5), a)), b));
  PyValue sin_sq;
  if (factored) {
    const PyValue ab2 = TRY(py_mul(TRY(py_mul(two, a)), b));
    const PyValue a_less_b = TRY(py_sub(a, b));
    const PyValue a_and_b = TRY(py_add(a, b));
    const PyValue below = TRY(py_truediv(TRY(py_mul(TRY(py_add(c, a_less_b)), TRY(py_sub(c, a_less_b)))), ab2));
    const PyValue above = TRY(py_truediv(TRY(py_mul(TRY(py_add(a_and_b, c)), TRY(py_sub(a_and_b, c)))), ab2));
    sin_sq = TRY(py_mul(below, above));
  } else {
    sin_sq = TRY(py_sub(integer(1), TRY(py_mul(cos_c, cos_c))));
  }
  const std::array<PyValue, 2> clamp{num(0.0), sin_sq};
  const PyValue sin_c = TRY(py_math_call("sqrt", TRY(py_min_max(clamp, true))));
  const PyValue area = TRY(py_mul(half_ab, sin_c));
  // Side times altitude is twice the area.
  const PyValue alt_a = TRY(py_mul(a, TRY(output("altitude_a"))));
  const PyValue twice_a = TRY(py_mul(two, area));
  const PyValue alt_b = TRY(py_mul(b, TRY(output("altitude_b"))));
  const PyValue twice_b = TRY(py_mul(two, area));
  const PyValue alt_c = TRY(py_mul(c, TRY(output("altitude_c"))));
  const PyValue twice_c = TRY(py_mul(two, area));
  TRY(py_iadd(pairs, list_of({tuple_of({alt_a, twice_a}), tuple_of({alt_b, twice_b}), tuple_of({alt_c, twice_c})})));
  // Every tested value is looked at before the verdict.
  const std::vector<PyValue> tested = TRY(py_iter_collect(pairs));
  std::vector<PyValue> finite;
  finite.reserve(tested.size());
  for (const PyValue& pair : tested) {
    const auto [p, q] = TRY(unpack<2>(pair));
    finite.push_back(TRY(py_math_call("isfinite", p)));
  }
  for (const PyValue& f : finite) {
    if (!py_truthy(f)) return num(1.0);
  }
  // The largest relative difference of the pairs.
  std::vector<PyValue> diffs;
  diffs.reserve(tested.size());
  for (const PyValue& pair : tested) {
    const auto [p, q] = TRY(unpack<2>(pair));
    diffs.push_back(TRY(rel_diff(p, q)));
  }
  const std::array<PyValue, 1> all_diffs{list_of(std::move(diffs))};
  return py_min_max(all_diffs, true);
}

}  // namespace

namespace {

PyResult cevian_check(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& outputs) {
  PyResult residual = cevian_residual(a, b, c, outputs, 0, false);
  if (!residual.is_error() && residual.value().as_float() <= 1e-9) return residual;
  // A thin triangle, whose cosine near 1 cancels in 1 - cos^2, or sides whose
  // squares and cubes leave the normal floats (a product that underflows to
  // 0.0 fails a division): judged again on the triangle scaled to a largest
  // side in [1, 2), with the factored sine.
  const int k = unit_side_exponent(a, b, c);
  return cevian_residual(times_power_of_two(a, k), times_power_of_two(b, k), times_power_of_two(c, k), outputs, k,
                         true);
}

}  // namespace

PyResult check_triangle_cevians(PyValue inputs, PyValue outputs) {
  const PyValue a = TRY(item(inputs, "a"));
  const PyValue b = TRY(item(inputs, "b"));
  const PyValue c = TRY(item(inputs, "c"));
  return cevian_check(a, b, c, outputs);
}

// ---- triangle_area_base_height ----

PyResult triangle_area_base_height(PyValue base, PyValue height) {
  const PyValue b = TRY(require_positive(base, text("base")));
  const PyValue h = TRY(require_positive(height, text("height")));
  PyValue area = TRY(py_truediv(TRY(py_mul(b, h)), integer(2)));
  // A product beyond the largest float whose half is not: halved first.
  if (!std::isfinite(area.as_float())) area = TRY(py_mul(TRY(py_truediv(b, integer(2))), h));
  if (!std::isfinite(area.as_float())) return refuse_beyond_float("base and height", "area", msg::base_height_bound);
  return result_dict({{"area", area}});
}

PyResult check_triangle_area_base_height(PyValue inputs, PyValue outputs) {
  // The same formula: the residual measures only what the rounding changed.
  const PyValue a = TRY(item(outputs, "area"));
  const PyValue b = TRY(item(inputs, "base"));
  const PyValue h = TRY(item(inputs, "height"));
  PyValue half = TRY(py_truediv(TRY(py_mul(b, h)), integer(2)));
  if (!std::isfinite(half.as_float())) half = TRY(py_mul(TRY(py_truediv(b, integer(2))), h));
  return rel_diff(a, half);
}

namespace {

// b h / 2 on the decimals.
template <class N>
void triangle_area_base_height_values(ShownValues<N>& s) {
  s.value("area", s.number("base") * s.number("height") / 2.0);
}
constexpr ShownFormulas kBaseHeightShown{triangle_area_base_height_values<FloatBall>,
                                         triangle_area_base_height_values<ExactNumber>};

constexpr CapabilityProcedures kProcedures[] = {
    {"annulus_area", solve_with<annulus_area>, check_annulus_area, std::nullopt, &kAnnulusShown},
    {"circle_measures", solve_with<circle_measures>, check_circle_measures, std::nullopt, &kCircleShown},
    {"triangle_area_base_height", solve_with<triangle_area_base_height>, check_triangle_area_base_height,
     std::nullopt, &kBaseHeightShown},
    {"triangle_cevians", solve_with<triangle_cevians>, check_triangle_cevians, std::nullopt, &kCeviansShown},
    {"triangle_classify", solve_with<triangle_classify>, check_triangle_classify, std::nullopt, &kClassifyShown},
};

}  // namespace

std::span<const CapabilityProcedures> circles_triangles_procedures() { return kProcedures; }

}  // namespace merido
