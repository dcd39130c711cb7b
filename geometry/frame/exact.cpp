#include "geometry/frame/exact.hpp"

#include <mpfr.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pysub.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/readers.hpp"

namespace merido {

namespace {

PyValue index_value(std::int64_t i) { return PyValue::from_int(i); }

PyResult item(const PyValue& point, std::int64_t i) { return py_getitem(point, index_value(i)); }

// The orientation on six coordinates already read, in the order of evaluation
// of the written expression: dx1, dy2, their product, dy1, dx2, their product,
// the difference.
PyResult orientation(const PyValue& ox, const PyValue& oy, const PyValue& ax, const PyValue& ay,
                     const PyValue& bx, const PyValue& by) {
  const PyValue dx1 = TRY(py_sub(ax, ox));
  const PyValue dy2 = TRY(py_sub(by, oy));
  const PyValue first = TRY(py_mul(dx1, dy2));
  const PyValue dy1 = TRY(py_sub(ay, oy));
  const PyValue dx2 = TRY(py_sub(bx, ox));
  const PyValue second = TRY(py_mul(dy1, dx2));
  return py_sub(first, second);
}

bool is_true(const PyValue& v) { return py_truthy(v); }

// ---- the float filter of the orientation sign ----

// x and y of a point as doubles within 2^-53 (|x| + 2^-1022) of the values
// to_fraction reads: a tuple or list whose items 0 and 1 are finite floats, or
// ints small enough to be exact doubles. A normal float lies within a relative
// 2^-53 of its shortest decimal, a subnormal within half its spacing 2^-1074.
bool plain_coordinate(const PyValue& v, double& out) {
  if (v.is_float()) {
    out = v.as_float();
    return std::isfinite(out);
  }
  if (v.is_int()) {
    constexpr std::int64_t kExact = std::int64_t{1} << 53;
    const std::int64_t i = v.as_int();
    if (i < -kExact || i > kExact) return false;
    out = static_cast<double>(i);
    return true;
  }
  return false;
}

bool plain_point(const PyValue& p, double& x, double& y) {
  const std::vector<PyValue>* items = nullptr;
  if (p.is_tuple()) items = &p.tuple_items();
  else if (p.is_list()) items = &p.list_items();
  else return false;
  return items->size() >= 2 && plain_coordinate((*items)[0], x) && plain_coordinate((*items)[1], y);
}

// The exact sign of the orientation of the decimal points, when the float
// evaluation decides it.
std::optional<int> filtered_sign(const PyValue& o, const PyValue& a, const PyValue& b) {
  double ox, oy, ax, ay, bx, by;
  if (!plain_point(o, ox, oy) || !plain_point(a, ax, ay) || !plain_point(b, bx, by)) return std::nullopt;
  return filter_sign(ox, oy, ax, ay, bx, by);
}

// The same sign on the decimals' integers, when they fit.
std::optional<int> integer_sign(const PyValue& o, const PyValue& a, const PyValue& b) {
  double ox, oy, ax, ay, bx, by;
  if (!plain_point(o, ox, oy) || !plain_point(a, ax, ay) || !plain_point(b, bx, by)) return std::nullopt;
  return decimal_sign({decimal_of(ox), decimal_of(oy), decimal_of(ax), decimal_of(ay), decimal_of(bx), decimal_of(by)});
}

}  // namespace

std::optional<int> bounded_sign(double ox, double oy, double ax, double ay, double bx, double by, double floor) {
  const double det = (ax - ox) * (by - oy) - (ay - oy) * (bx - ox);
  const double scale = (std::fabs(ax) + std::fabs(ox) + floor) * (std::fabs(by) + std::fabs(oy) + floor) +
                       (std::fabs(ay) + std::fabs(oy) + floor) * (std::fabs(bx) + std::fabs(ox) + floor);
  if (!std::isfinite(det) || !std::isfinite(scale) || !(scale >= 0x1p-960)) return std::nullopt;
  const double bound = 8.0 * 0x1p-53 * scale;
  if (det > bound) return 1;
  if (det < -bound) return -1;
  return std::nullopt;
}

std::optional<std::pair<double, double>> filter_point(const PyValue& p) {
  double x, y;
  if (!plain_point(p, x, y)) return std::nullopt;
  return std::pair{x, y};
}

std::optional<int> filter_sign(double ox, double oy, double ax, double ay, double bx, double by) {
  if ((ax == ox && ay == oy) || (bx == ox && by == oy) || (bx == ax && by == ay)) return 0;
  if (const std::optional<int> sign = bounded_sign(ox, oy, ax, ay, bx, by, kFilterFloor)) return sign;
  // Out of the bound's range: the same triple under its own scale.
  const FilterScale scale(
      std::max({std::fabs(ox), std::fabs(oy), std::fabs(ax), std::fabs(ay), std::fabs(bx), std::fabs(by)}));
  if (!scale.shifts()) return std::nullopt;
  return bounded_sign(scale.of(ox), scale.of(oy), scale.of(ax), scale.of(ay), scale.of(bx), scale.of(by),
                      scale.floor());
}

Decimal decimal_of(double x) {
  if (x == 0.0) return {};
  char digits[32];
  int exponent = 0;
  const std::size_t count = shortest_digits_into(std::fabs(x), digits, exponent);
  std::int64_t mantissa = 0;
  for (std::size_t k = 0; k < count; ++k) mantissa = mantissa * 10 + (digits[k] - '0');
  // d1.d2...dk x 10^exponent is d1d2...dk x 10^(exponent - (k - 1)).
  return {x < 0.0 ? -mantissa : mantissa, exponent - static_cast<int>(count - 1)};
}

std::optional<int> decimal_sign(const std::array<Decimal, 6>& c) {
  int lowest = INT_MAX;
  for (const Decimal& d : c) {
    if (d.mantissa != 0) lowest = std::min(lowest, d.scale);
  }
  // All zero: the points coincide at the origin.
  if (lowest == INT_MAX) return 0;
  constexpr std::int64_t kLimit = std::int64_t{1} << 61;
  std::array<__int128, 6> v{};
  for (std::size_t k = 0; k < 6; ++k) {
    if (c[k].mantissa == 0) continue;
    const int shift = c[k].scale - lowest;
    __int128 value = c[k].mantissa;
    for (int s = 0; s < shift; ++s) {
      value *= 10;
      if (value >= kLimit || value <= -kLimit) return std::nullopt;
    }
    if (value >= kLimit || value <= -kLimit) return std::nullopt;
    v[k] = value;
  }
  // (ax - ox) (by - oy) - (ay - oy) (bx - ox), each difference below 2^62 and
  // each product below 2^124.
  const __int128 det = (v[2] - v[0]) * (v[5] - v[1]) - (v[3] - v[1]) * (v[4] - v[0]);
  return det > 0 ? 1 : det < 0 ? -1 : 0;
}

std::optional<std::vector<std::int64_t>> integer_frame(const std::vector<double>& coordinates) {
  std::vector<Decimal> decimals;
  decimals.reserve(coordinates.size());
  int lowest = INT_MAX;
  for (const double c : coordinates) {
    if (!std::isfinite(c)) return std::nullopt;
    const Decimal d = decimals.emplace_back(decimal_of(c));
    if (d.mantissa != 0) lowest = std::min(lowest, d.scale);
  }
  constexpr std::int64_t kLimit = std::int64_t{1} << 61;
  std::vector<std::int64_t> out;
  out.reserve(decimals.size());
  for (const Decimal& d : decimals) {
    std::int64_t value = d.mantissa;
    for (int s = d.mantissa == 0 ? 0 : d.scale - lowest; s > 0; --s) {
      if (value >= kLimit / 10 || value <= -kLimit / 10) return std::nullopt;
      value *= 10;
    }
    if (value >= kLimit || value <= -kLimit) return std::nullopt;
    out.push_back(value);
  }
  return out;
}

FilterScale::FilterScale(double largest) {
  if (!(largest > 0.0) || !std::isfinite(largest)) return;
  const int k = std::ilogb(largest);
  // Within these exponents every product of the bound stays clear of overflow
  // and, for a triple reaching the largest magnitude, of underflow.
  if (k > -470 && k < 500) return;
  shift_ = -k;
  // Scaling down by 2^-k with k <= 1023 is one factor; scaling up by as much
  // as 2^1074 takes two, both exact.
  const int first = std::min(shift_, 1000);
  first_ = std::ldexp(1.0, first);
  second_ = std::ldexp(1.0, shift_ - first);
  // Each coordinate's allowance, u 2^-1022 before scaling, scales with it;
  // scaling down may round a coordinate into the subnormals, by up to
  // 2^-1075 = u 2^-1022 more. Two coordinates in each sum.
  floor_ = std::ldexp(kFilterFloor, shift_) + 0x1p-1020;
}

std::optional<std::pair<double, double>> FilterScale::point(const PyValue& p) const {
  double x, y;
  if (!plain_point(p, x, y)) return std::nullopt;
  return std::pair{of(x), of(y)};
}

std::optional<int> FilterScale::sign(double ox, double oy, double ax, double ay, double bx, double by) const {
  // Scaling up is exact, so equal doubles are equal points; scaling down may
  // merge two subnormals.
  if (shift_ >= 0 && ((ax == ox && ay == oy) || (bx == ox && by == oy) || (bx == ax && by == ay))) return 0;
  return bounded_sign(ox, oy, ax, ay, bx, by, floor_);
}

namespace {

// The work steps of one exact orientation, each able to meet the work limit.
PyStatus orientation_steps() {
  for (std::uint64_t k = 0; k < kOrientationSteps; ++k) TRY(work_tick());
  return {};
}

// x > 0 and x < 0 on a known sign, each a comparison with one work step.
PyResultOf<bool> positive(int sign) {
  TRY(work_tick());
  return sign > 0;
}
PyResultOf<bool> negative(int sign) {
  TRY(work_tick());
  return sign < 0;
}

// (d > 0 and e < 0) or (d < 0 and e > 0), evaluated left to right with
// short-circuits.
PyResultOf<bool> opposite_signs(int d, int e) {
  if (TRY(positive(d)) && TRY(negative(e))) return true;
  if (TRY(negative(d)) && TRY(positive(e))) return true;
  return false;
}

// lo <= v <= hi for the coordinate `axis`, with lo = min(a, b) and
// hi = max(a, b) of the segment's coordinates: a chained comparison, so the
// maximum is taken only when the first comparison holds.
PyResultOf<bool> within(const PyValue& p, const PyValue& a, const PyValue& b, std::int64_t axis) {
  const frame::Values ends_lo{TRY(item(a, axis)), TRY(item(b, axis))};
  const PyValue lo = TRY(py_min_max(ends_lo, false));
  const PyValue v = TRY(item(p, axis));
  if (!is_true(TRY(py_le(lo, v)))) return false;
  const frame::Values ends_hi{TRY(item(a, axis)), TRY(item(b, axis))};
  const PyValue hi = TRY(py_min_max(ends_hi, true));
  return is_true(TRY(py_le(v, hi)));
}

}  // namespace

PyResult cross2(const PyValue& o, const PyValue& a, const PyValue& b) {
  const PyValue dx1 = TRY(py_sub(TRY(item(a, 0)), TRY(item(o, 0))));
  const PyValue dy2 = TRY(py_sub(TRY(item(b, 1)), TRY(item(o, 1))));
  const PyValue first = TRY(py_mul(dx1, dy2));
  const PyValue dy1 = TRY(py_sub(TRY(item(a, 1)), TRY(item(o, 1))));
  const PyValue dx2 = TRY(py_sub(TRY(item(b, 0)), TRY(item(o, 0))));
  const PyValue second = TRY(py_mul(dy1, dx2));
  return py_sub(first, second);
}

PyResult xcross(const PyValue& o, const PyValue& a, const PyValue& b) {
  // Every coordinate first becomes the exact rational of its decimal text,
  // point by point, x before y.
  const PyValue ox = TRY(to_fraction(TRY(item(o, 0))));
  const PyValue oy = TRY(to_fraction(TRY(item(o, 1))));
  const PyValue ax = TRY(to_fraction(TRY(item(a, 0))));
  const PyValue ay = TRY(to_fraction(TRY(item(a, 1))));
  const PyValue bx = TRY(to_fraction(TRY(item(b, 0))));
  const PyValue by = TRY(to_fraction(TRY(item(b, 1))));
  // Exact rational arithmetic throughout, so the sign is the true orientation.
  return orientation(ox, oy, ax, ay, bx, by);
}

PyResultOf<int> xcross_sign(const PyValue& o, const PyValue& a, const PyValue& b) {
  if (const std::optional<int> sign = filtered_sign(o, a, b)) {
    TRY(orientation_steps());
    return *sign;
  }
  if (const std::optional<int> sign = integer_sign(o, a, b)) {
    TRY(orientation_steps());
    return *sign;
  }
  const PyValue exact = TRY(xcross(o, a, b));
  return py_fraction_sign(exact);
}

PyResult on_segment(const PyValue& p, const PyValue& a, const PyValue& b) {
  // Off the line through a and b: exactly, not within a tolerance.
  const PyValue side = TRY(xcross(a, b, p));
  if (!py_eq(side, index_value(0))) return PyValue::from_bool(false);
  // Inside the bounding box, x first.
  if (!TRY(within(p, a, b, 0))) return PyValue::from_bool(false);
  return PyValue::from_bool(TRY(within(p, a, b, 1)));
}

PyResult segments_intersect(const PyValue& p1, const PyValue& p2, const PyValue& p3, const PyValue& p4) {
  // The sides of each segment's end points relative to the other segment's
  // directed line, all four before any test.
  // Only their signs are looked at.
  const int d1 = TRY(xcross_sign(p3, p4, p1));
  const int d2 = TRY(xcross_sign(p3, p4, p2));
  const int d3 = TRY(xcross_sign(p1, p2, p3));
  const int d4 = TRY(xcross_sign(p1, p2, p4));
  // A proper crossing: each segment's ends strictly on both sides of the
  // other's line.
  if (TRY(opposite_signs(d1, d2)) && TRY(opposite_signs(d3, d4))) return PyValue::from_bool(true);
  // Touching: an end point on the other segment, collinear overlap included.
  if (d1 == 0 && is_true(TRY(on_segment(p1, p3, p4)))) return PyValue::from_bool(true);
  if (d2 == 0 && is_true(TRY(on_segment(p2, p3, p4)))) return PyValue::from_bool(true);
  if (d3 == 0 && is_true(TRY(on_segment(p3, p1, p2)))) return PyValue::from_bool(true);
  if (d4 == 0 && is_true(TRY(on_segment(p4, p1, p2)))) return PyValue::from_bool(true);
  // Neither crossing nor touching.
  return PyValue::from_bool(false);
}

// ---- exact references ----

PyResultOf<mpq_class> exact_of(const PyValue& x) {
  const PyValue q = TRY(to_fraction(x));
  if (q.is_fraction()) return mpq_class(q.as_fraction());
  if (q.is_int()) return mpq_class(static_cast<long>(q.as_int()));
  return PyError::type("exact_of: not a rational");
}

PyResultOf<double> exact_crossing_parameter(const PyValue& a, const PyValue& b, const PyValue& p, const PyValue& q) {
  const auto coordinate = [](const PyValue& point, std::int64_t k) -> PyResultOf<mpq_class> {
    return exact_of(TRY(py_getitem(point, PyValue::from_int(k))));
  };
  const mpq_class ax = TRY(coordinate(a, 0)), ay = TRY(coordinate(a, 1));
  const mpq_class bx = TRY(coordinate(b, 0)), by = TRY(coordinate(b, 1));
  const auto side = [&](const PyValue& point) -> PyResultOf<mpq_class> {
    const mpq_class px = TRY(coordinate(point, 0)), py = TRY(coordinate(point, 1));
    return mpq_class((bx - ax) * (py - ay) - (by - ay) * (px - ax));
  };
  const mpq_class c1 = TRY(side(p)), c2 = TRY(side(q));
  const mpq_class span = c1 - c2;
  if (sgn(span) == 0) return 0.0;
  return mpq_to_nearest_double(mpq_class(c1 / span));
}

std::optional<FractionPoints> FractionPoints::of(const std::vector<PyValue>& points) {
  FractionPoints out;
  out.x_.reserve(points.size());
  out.y_.reserve(points.size());
  for (const PyValue& p : points) {
    if (!p.is_tuple() || p.tuple_items().size() != 2 || !p.tuple_items()[0].is_fraction() ||
        !p.tuple_items()[1].is_fraction())
      return std::nullopt;
    out.x_.push_back(&p.tuple_items()[0].as_fraction());
    out.y_.push_back(&p.tuple_items()[1].as_fraction());
  }
  return out;
}

int FractionPoints::orientation_sign(std::size_t a, std::size_t b, std::size_t c) const {
  t1_ = (*x_[b] - *x_[a]) * (*y_[c] - *y_[a]);
  t2_ = (*y_[b] - *y_[a]) * (*x_[c] - *x_[a]);
  const int order = cmp(t1_, t2_);
  return order > 0 ? 1 : order < 0 ? -1 : 0;
}

int FractionPoints::incircle_sign(std::size_t a, std::size_t b, std::size_t c, std::size_t d) const {
  const std::array<std::size_t, 3> rows{a, b, c};
  for (std::size_t r = 0; r < 3; ++r) {
    e_[r][0] = *x_[rows[r]] - *x_[d];
    e_[r][1] = *y_[rows[r]] - *y_[d];
    e_[r][2] = e_[r][0] * e_[r][0] + e_[r][1] * e_[r][1];
  }
  t1_ = e_[1][1] * e_[2][2] - e_[1][2] * e_[2][1];
  t2_ = e_[1][0] * e_[2][2] - e_[1][2] * e_[2][0];
  t3_ = e_[1][0] * e_[2][1] - e_[1][1] * e_[2][0];
  t1_ = e_[0][0] * t1_ - e_[0][1] * t2_ + e_[0][2] * t3_;
  const int s = sgn(t1_);
  return s > 0 ? 1 : s < 0 ? -1 : 0;
}

namespace {

// 128 bits: far more than the 12 digits a shown value holds and the 1e-9 a
// residual resolves.
constexpr mpfr_prec_t kReferenceBits = 128;

class Mpfr {
 public:
  Mpfr() { mpfr_init2(v_, kReferenceBits); }
  ~Mpfr() { mpfr_clear(v_); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_t& get() { return v_; }

 private:
  mpfr_t v_;
};

}  // namespace

PyResult float_times_power_of_two(const PyValue& q, int k) {
  if (k == 0 || !(q.is_fraction() || q.is_int())) {
    if (q.is_float()) return times_power_of_two(q, k);
    return py_float(q);
  }
  mpq_class v = q.is_fraction() ? mpq_class(q.as_fraction()) : mpq_class(static_cast<long>(q.as_int()));
  if (k > 0) {
    mpq_mul_2exp(v.get_mpq_t(), v.get_mpq_t(), static_cast<mp_bitcnt_t>(k));
  } else {
    mpq_div_2exp(v.get_mpq_t(), v.get_mpq_t(), static_cast<mp_bitcnt_t>(-k));
  }
  return PyValue::from_float(mpq_to_nearest_double(v));
}

double one_minus_cos(double x) {
  // As 2 sin^2(x / 2): 1 - cos(x) at 128 bits would keep only the bits of
  // the cosine below 1, too few where x is within 1e-13 of a whole turn
  // (or of 0).
  Mpfr s;
  mpfr_set_d(s.get(), x, MPFR_RNDN);
  mpfr_div_2ui(s.get(), s.get(), 1, MPFR_RNDN);
  mpfr_sin(s.get(), s.get(), MPFR_RNDN);
  mpfr_sqr(s.get(), s.get(), MPFR_RNDN);
  mpfr_mul_2ui(s.get(), s.get(), 1, MPFR_RNDN);
  return mpfr_get_d(s.get(), MPFR_RNDN);
}

}  // namespace merido

// ---- exact values of small figures far from the origin (polygons, triangles) ----

namespace merido {

namespace {

// The doubles of a point's first two items, when both are floats or ints.
std::optional<std::pair<double, double>> point_doubles(const PyValue& p) {
  if (!p.is_tuple() || p.tuple_items().size() < 2) return std::nullopt;
  const std::optional<double> x = frame::float_operand(p.tuple_items()[0]);
  const std::optional<double> y = frame::float_operand(p.tuple_items()[1]);
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

std::vector<std::pair<double, double>> vertex_doubles(const PyValue& points) {
  std::vector<std::pair<double, double>> out;
  if (!points.is_list()) return out;
  for (const PyValue& p : points.list_items()) {
    const std::optional<std::pair<double, double>> xy = point_doubles(p);
    if (!xy) return {};
    out.push_back(*xy);
  }
  return out;
}

}  // namespace

bool separation_loses_digits(std::pair<double, double> p, std::pair<double, double> q) {
  if (p == q) return false;
  const double separation = std::fmax(std::fabs(p.first - q.first), std::fabs(p.second - q.second));
  const double magnitude =
      std::fmax(std::fmax(std::fabs(p.first), std::fabs(p.second)), std::fmax(std::fabs(q.first), std::fabs(q.second)));
  return separation < 0x1p-7 * magnitude;
}

bool vertices_lose_digits(const PyValue& points) {
  const std::vector<std::pair<double, double>> v = vertex_doubles(points);
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (separation_loses_digits(v[k], v[(k + 1) % v.size()]) || separation_loses_digits(v[k], v[0])) return true;
  }
  return false;
}

bool shoelace_loses_digits(const PyValue& points) {
  const std::vector<std::pair<double, double>> v = vertex_doubles(points);
  if (v.size() < 3) return false;
  double magnitudes = 0.0, sum = 0.0;
  for (std::size_t k = 0; k < v.size(); ++k) {
    const std::pair<double, double>& i = v[k];
    const std::pair<double, double>& j = v[(k + 1) % v.size()];
    const double first = i.first * j.second, second = j.first * i.second;
    magnitudes += std::fabs(first) + std::fabs(second);
    sum += first - second;
  }
  // Overflowed products leave the decision to the float route's own
  // refusals, and products near the underflow to its scaled routes.
  if (!std::isfinite(magnitudes) || !std::isfinite(sum) || magnitudes < 0x1p-900) return false;
  return magnitudes >= 0x1p7 * std::fabs(sum);
}

}  // namespace merido
