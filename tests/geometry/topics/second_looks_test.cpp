// The checks that take a second look, against references computed here at
// 256 bits (MPFR) on the decimals as written: seeded figures around the case
// that made each look necessary (sectors of small angles). Every answer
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
#include "geometry/topics/quads_conics.hpp"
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

}  // namespace
}  // namespace merido
