// The checks that take a second look, against references computed here at
// 256 bits (MPFR) on the decimals as written: seeded figures around the case
// that made each look necessary (small circles and triangles far from the
// origin, sectors of small angles, annuli of nearly equal radii). Every answer
// the capability gives must agree with the reference to its last shown digit,
// the check must accept the reference rounded to 12 digits, and it must refuse
// the same value off by 4e-9 of itself (of 1 below 1, where the checks
// compare absolutely), which a check that allows more than the shown digits
// carry lets through.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/topics/circles_triangles.hpp"
#include "geometry/topics/intersections.hpp"
#include "geometry/topics/quads_conics.hpp"
#include "geometry/topics/triangle_coords.hpp"
#include "tests/support/seed_support.hpp"

namespace merido {
namespace {

using frame::num;

constexpr mpfr_prec_t kBits = 256;
constexpr double kPerturbation = 4e-9;

// An MPFR number that frees itself.
class Big {
 public:
  Big() { mpfr_init2(v_, kBits); }
  explicit Big(const std::string& decimal) : Big() { mpfr_set_str(v_, decimal.c_str(), 10, MPFR_RNDN); }
  explicit Big(double x) : Big() { mpfr_set_d(v_, x, MPFR_RNDN); }
  Big(const Big& o) : Big() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Big& operator=(const Big& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Big() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }

 private:
  mpfr_t v_;
};

Big operator+(const Big& a, const Big& b) {
  Big r;
  mpfr_add(r.get(), a.get(), b.get(), MPFR_RNDN);
  return r;
}
Big operator-(const Big& a, const Big& b) {
  Big r;
  mpfr_sub(r.get(), a.get(), b.get(), MPFR_RNDN);
  return r;
}
Big operator*(const Big& a, const Big& b) {
  Big r;
  mpfr_mul(r.get(), a.get(), b.get(), MPFR_RNDN);
  return r;
}
Big operator/(const Big& a, const Big& b) {
  Big r;
  mpfr_div(r.get(), a.get(), b.get(), MPFR_RNDN);
  return r;
}
Big root(const Big& a) {
  Big r;
  mpfr_sqrt(r.get(), a.get(), MPFR_RNDN);
  return r;
}

// Whether a shown value agrees with the reference to its 12th significant
// digit: within one unit there (the rounding of a value a few units in its
// last bits from the reference may land one unit off).
bool agrees_to_shown_digits(double shown, const Big& ref) {
  const double r = ref.to_double();
  if (r == 0.0) return shown == 0.0;
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(r))) - 11);
  Big diff = Big(shown) - ref;
  return std::fabs(diff.to_double()) <= 1.0001 * unit;
}

double rounded(double x) { return rounded_to_12_digits(x); }

// A value off by 4e-9 of the larger of itself and 1.
double perturbed(double x) { return x + kPerturbation * std::fmax(1.0, std::fabs(x)); }

// A decimal with a fixed count of places, from a seeded generator.
std::string decimal(std::mt19937_64& rng, double lo, double hi, int places) {
  std::uniform_real_distribution<double> pick(lo, hi);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, pick(rng));
  return text;
}

double value_of(const std::string& decimal) { return std::strtod(decimal.c_str(), nullptr); }

// The outputs dict of a result with each float rounded as the binder rounds
// it.
PyValue rounded_outputs(const PyValue& result) {
  std::vector<PyPair> pairs;
  for (const auto& [k, v] : result.dict_pairs()) pairs.emplace_back(k, round_outputs(v).value());
  return py_dict_new(std::move(pairs));
}

double residual(const PyResult& r) {
  if (r.is_error()) return 1.0;
  return r.value().as_float();
}

// ---- circle_circle_intersection ----

struct Circles {
  std::string x1, y1, r1, x2, y2, r2;
};

// The two points, in the solve's order before sorting: the foot of the
// common chord plus and minus the half chord across the centre line.
std::array<std::pair<Big, Big>, 2> exact_points(const Circles& c) {
  const Big x1(c.x1), y1(c.y1), r1(c.r1), x2(c.x2), y2(c.y2), r2(c.r2);
  const Big dx = x2 - x1, dy = y2 - y1;
  const Big d2 = dx * dx + dy * dy;
  const Big d = root(d2);
  const Big a = (d2 + r1 * r1 - r2 * r2) / (Big(2.0) * d);
  const Big h = root(r1 * r1 - a * a);
  const Big ux = dx / d, uy = dy / d;
  const Big mx = x1 + a * ux, my = y1 + a * uy;
  return {std::pair{mx - h * uy, my + h * ux}, std::pair{mx + h * uy, my - h * ux}};
}

PyValue circle_inputs(const Circles& c) {
  return frame::result_dict({{"x1", num(value_of(c.x1))},
                             {"y1", num(value_of(c.y1))},
                             {"r1", num(value_of(c.r1))},
                             {"x2", num(value_of(c.x2))},
                             {"y2", num(value_of(c.y2))},
                             {"r2", num(value_of(c.r2))}});
}

PyValue circle_outputs(double x1, double y1, double x2, double y2) {
  return frame::result_dict({{"count", frame::integer(2)},
                             {"x1", num(rounded(x1))},
                             {"y1", num(rounded(y1))},
                             {"x2", num(rounded(x2))},
                             {"y2", num(rounded(y2))}});
}

TEST(SecondLooks, FarSmallCirclesAgreeWithTheExactPointsToTheirLastDigit) {
  const std::uint64_t seed = test::test_seed(61001);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  int solved = 0;
  for (int i = 0; i < 150; ++i) {
    Circles c;
    c.x1 = decimal(rng, 1e7, 9e8, 3);
    c.y1 = decimal(rng, -50, 50, 3);
    c.r1 = decimal(rng, 0.001, 0.002, 4);
    c.r2 = decimal(rng, 0.001, 0.002, 4);
    // The second centre a few ten-thousandths away, written as a decimal.
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value_of(c.x1) + value_of(decimal(rng, 0.0003, 0.0012, 4)));
    c.x2 = text;
    std::snprintf(text, sizeof text, "%.4f", value_of(c.y1) + value_of(decimal(rng, -0.0006, 0.0006, 4)));
    c.y2 = text;
    SCOPED_TRACE(c.x1 + " " + c.y1 + " " + c.r1 + ", " + c.x2 + " " + c.y2 + " " + c.r2);
    const Big dx = Big(c.x2) - Big(c.x1), dy = Big(c.y2) - Big(c.y1);
    const Big d = root(dx * dx + dy * dy);
    const double dd = d.to_double(), s1 = value_of(c.r1), s2 = value_of(c.r2);
    if (!(dd < s1 + s2 && dd > std::fabs(s1 - s2))) continue;
    const auto ref = exact_points(c);
    const PyValue inputs = circle_inputs(c);
    // The answer, when the check accepts it, shows the exact points.
    PyResult answer = circle_circle_intersection(num(value_of(c.x1)), num(value_of(c.y1)), num(s1),
                                                 num(value_of(c.x2)), num(value_of(c.y2)), num(s2));
    ASSERT_FALSE(answer.is_error());
    const PyValue shown = rounded_outputs(answer.value());
    if (residual(check_circle_circle_intersection(inputs, shown)) <= 1e-9) {
      ++solved;
      const double sx1 = frame::item(shown, "x1").value().as_float();
      const double sy1 = frame::item(shown, "y1").value().as_float();
      const double sx2 = frame::item(shown, "x2").value().as_float();
      const double sy2 = frame::item(shown, "y2").value().as_float();
      const bool direct = agrees_to_shown_digits(sy1, ref[0].second) && agrees_to_shown_digits(sy2, ref[1].second);
      const int first = direct ? 0 : 1;
      EXPECT_TRUE(agrees_to_shown_digits(sx1, ref[first].first)) << sx1;
      EXPECT_TRUE(agrees_to_shown_digits(sy1, ref[first].second)) << sy1;
      EXPECT_TRUE(agrees_to_shown_digits(sx2, ref[1 - first].first)) << sx2;
      EXPECT_TRUE(agrees_to_shown_digits(sy2, ref[1 - first].second)) << sy2;
    }
    // The exact points rounded pass; a y off by 4e-9 of itself does not.
    const double ax = ref[0].first.to_double(), ay = ref[0].second.to_double();
    const double bx = ref[1].first.to_double(), by = ref[1].second.to_double();
    EXPECT_LE(residual(check_circle_circle_intersection(inputs, circle_outputs(ax, ay, bx, by))), 1e-9);
    EXPECT_GT(residual(check_circle_circle_intersection(inputs, circle_outputs(ax, perturbed(ay), bx, by))),
              1e-9);
  }
  EXPECT_GT(solved, 50);
}

// ---- triangle_circumcircle ----

TEST(SecondLooks, FarSmallCircumcirclesAgreeWithTheExactCircleToTheirLastDigit) {
  const std::uint64_t seed = test::test_seed(61002);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  int solved = 0;
  for (int i = 0; i < 150; ++i) {
    std::array<std::string, 6> v;
    v[0] = decimal(rng, 1e5, 1e8, 3);
    v[1] = decimal(rng, -1e3, 1e3, 3);
    char text[64];
    for (int k = 2; k < 6; ++k) {
      std::snprintf(text, sizeof text, "%.5f", value_of(v[k % 2]) + value_of(decimal(rng, -0.002, 0.002, 5)));
      v[k] = text;
    }
    SCOPED_TRACE(v[0] + " " + v[1] + ", " + v[2] + " " + v[3] + ", " + v[4] + " " + v[5]);
    const Big ax(v[0]), ay(v[1]);
    const Big bx = Big(v[2]) - ax, by = Big(v[3]) - ay, cx = Big(v[4]) - ax, cy = Big(v[5]) - ay;
    const Big d = Big(2.0) * (bx * cy - by * cx);
    if (std::fabs(d.to_double()) < 1e-9) continue;
    const Big b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const Big ox = (cy * b2 - by * c2) / d, oy = (bx * c2 - cx * b2) / d;
    const Big centre_x = ax + ox, centre_y = ay + oy, radius = root(ox * ox + oy * oy);
    std::vector<double> coordinates;
    for (const std::string& s : v) coordinates.push_back(value_of(s));
    const PyValue points = py_list_from_floats(coordinates);
    const PyValue inputs = frame::result_dict({{"points", points}});
    PyResult answer = triangle_circumcircle(points);
    ASSERT_FALSE(answer.is_error()) << answer.error().message;
    const PyValue shown = rounded_outputs(answer.value());
    if (residual(check_triangle_circumcircle(inputs, shown)) <= 1e-9) {
      ++solved;
      EXPECT_TRUE(agrees_to_shown_digits(frame::item(shown, "cx").value().as_float(), centre_x));
      EXPECT_TRUE(agrees_to_shown_digits(frame::item(shown, "cy").value().as_float(), centre_y));
      EXPECT_TRUE(agrees_to_shown_digits(frame::item(shown, "radius").value().as_float(), radius))
          << repr(frame::item(shown, "radius").value());
    }
    const auto outputs = [&](double r) {
      return frame::result_dict({{"cx", num(rounded(centre_x.to_double()))},
                                 {"cy", num(rounded(centre_y.to_double()))},
                                 {"radius", num(rounded(r))}});
    };
    EXPECT_LE(residual(check_triangle_circumcircle(inputs, outputs(radius.to_double()))), 1e-9);
    // A circle is judged at its own size: the radius off by 4e-9 of itself.
    EXPECT_GT(residual(check_triangle_circumcircle(inputs, outputs(radius.to_double() * (1 + kPerturbation)))), 1e-9);
  }
  EXPECT_GT(solved, 100);
}

// ---- sector_measures and circular_segment ----

// sin(x) at 256 bits of a double x.
Big sine(double x) {
  Big r(x);
  mpfr_sin(r.get(), r.get(), MPFR_RNDN);
  return r;
}

TEST(SecondLooks, SmallAnglesAgreeWithTheExactChordAndHeight) {
  const std::uint64_t seed = test::test_seed(61003);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 150; ++i) {
    const std::string radius = decimal(rng, 1, 1e8, 3);
    const std::string angle = decimal(rng, 0.0001, 0.05, 5);
    SCOPED_TRACE("radius " + radius + " angle " + angle);
    const double r = value_of(radius);
    // The angle in radians as the procedures make it: math.radians of the
    // double.
    const double theta = value_of(angle) * (3.141592653589793 / 180.0);
    const Big R(radius);
    const Big chord = Big(2.0) * R * sine(theta / 2);
    const Big quarter = sine(theta / 4);
    const Big height = Big(2.0) * R * quarter * quarter;
    const PyValue inputs = frame::result_dict({{"radius", num(r)}, {"angle", num(value_of(angle))}});

    PyResult sector = sector_measures(num(r), num(value_of(angle)));
    ASSERT_FALSE(sector.is_error());
    const PyValue sector_shown = rounded_outputs(sector.value());
    EXPECT_LE(residual(check_sector_measures(inputs, sector_shown)), 1e-9);
    EXPECT_TRUE(agrees_to_shown_digits(frame::item(sector_shown, "chord").value().as_float(), chord));
    const auto sector_with = [&](double c) {
      return frame::result_dict({{"arc_length", frame::item(sector_shown, "arc_length").value()},
                                 {"sector_area", frame::item(sector_shown, "sector_area").value()},
                                 {"chord", num(rounded(c))}});
    };
    EXPECT_LE(residual(check_sector_measures(inputs, sector_with(chord.to_double()))), 1e-9);
    EXPECT_GT(residual(check_sector_measures(inputs, sector_with(perturbed(chord.to_double())))), 1e-9);

    PyResult segment = circular_segment(num(r), num(value_of(angle)));
    ASSERT_FALSE(segment.is_error());
    const PyValue segment_shown = rounded_outputs(segment.value());
    EXPECT_LE(residual(circular_segment_check_step(inputs, segment_shown)), 1e-9);
    EXPECT_TRUE(agrees_to_shown_digits(frame::item(segment_shown, "height").value().as_float(), height));
    const auto segment_with = [&](double c, double h) {
      return frame::result_dict({{"area", frame::item(segment_shown, "area").value()},
                                 {"chord", num(rounded(c))},
                                 {"height", num(rounded(h))},
                                 {"arc_length", frame::item(segment_shown, "arc_length").value()}});
    };
    EXPECT_LE(residual(circular_segment_check_step(inputs, segment_with(chord.to_double(), height.to_double()))), 1e-9);
    EXPECT_GT(residual(circular_segment_check_step(
                  inputs, segment_with(chord.to_double(), perturbed(height.to_double())))),
              1e-9);
    EXPECT_GT(residual(circular_segment_check_step(
                  inputs, segment_with(perturbed(chord.to_double()), height.to_double()))),
              1e-9);
  }
}

// ---- annulus_area ----

TEST(SecondLooks, NearlyEqualRadiiAgreeWithTheExactArea) {
  const std::uint64_t seed = test::test_seed(61004);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 150; ++i) {
    const std::string outer = decimal(rng, 1e3, 1e9, 2);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value_of(outer) - value_of(decimal(rng, 0.01, 5, 2)));
    const std::string inner = text;
    SCOPED_TRACE("outer " + outer + " inner " + inner);
    const Big R(outer), r(inner);
    // The area with the pi that the procedures use.
    const Big area = Big(3.141592653589793) * (R * R - r * r);
    const PyValue inputs = frame::result_dict({{"outer", num(value_of(outer))}, {"inner", num(value_of(inner))}});
    PyResult answer = annulus_area(num(value_of(outer)), num(value_of(inner)));
    ASSERT_FALSE(answer.is_error());
    const PyValue shown = rounded_outputs(answer.value());
    EXPECT_LE(residual(check_annulus_area(inputs, shown)), 1e-9);
    EXPECT_TRUE(agrees_to_shown_digits(frame::item(shown, "area").value().as_float(), area));
    const auto with = [&](double a) { return frame::result_dict({{"area", num(rounded(a))}}); };
    EXPECT_LE(residual(check_annulus_area(inputs, with(area.to_double()))), 1e-9);
    EXPECT_GT(residual(check_annulus_area(inputs, with(perturbed(area.to_double())))), 1e-9);
  }
}

}  // namespace
}  // namespace merido
