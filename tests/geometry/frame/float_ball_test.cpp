#include "geometry/frame/float_ball.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/magnitudes.hpp"
#include "geometry/frame/shown.hpp"

namespace merido {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

PyValue f(double x) { return PyValue::from_float(x); }

FloatBall ball(double x) {
  const std::optional<FloatBall> b = decimal_ball(f(x));
  EXPECT_TRUE(b.has_value());
  return b.value_or(FloatBall{x, kInf});
}

// An MPFR number at 512 bits, for the exact values on the decimals.
class Big {
 public:
  Big() { mpfr_init2(v_, 512); }
  explicit Big(double x) : Big() {
    const std::optional<mpq_class> q = frame::decimal_rational(f(x));
    mpfr_set_q(v_, q->get_mpq_t(), MPFR_RNDN);
  }
  Big(const Big& o) : Big() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Big& operator=(const Big& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Big() { mpfr_clear(v_); }
  friend Big operator+(const Big& a, const Big& b) { return apply(mpfr_add, a, b); }
  friend Big operator-(const Big& a, const Big& b) { return apply(mpfr_sub, a, b); }
  friend Big operator*(const Big& a, const Big& b) { return apply(mpfr_mul, a, b); }
  friend Big operator/(const Big& a, const Big& b) { return apply(mpfr_div, a, b); }
  friend Big cos(const Big& a) { return apply(mpfr_cos, a); }
  friend Big sin(const Big& a) { return apply(mpfr_sin, a); }
  friend Big sqrt(const Big& a) { return apply(mpfr_sqrt, a); }
  friend Big atan2(const Big& y, const Big& x) { return apply(mpfr_atan2, y, x); }
  static Big of(int (*fn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const Big& a) { return apply(fn, a); }
  static Big degree() {
    Big r;
    mpfr_const_pi(r.v_, MPFR_RNDN);
    mpfr_div_ui(r.v_, r.v_, 180, MPFR_RNDN);
    return r;
  }
  // Whether the ball holds this value.
  bool within(const FloatBall& b) const {
    Big d;
    mpfr_sub_d(d.v_, v_, b.mid, MPFR_RNDN);
    mpfr_abs(d.v_, d.v_, MPFR_RNDN);
    return mpfr_cmp_ld(d.v_, b.rad) <= 0;
  }
  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }
  const mpfr_t& get() const { return v_; }

 private:
  template <class Fn>
  static Big apply(Fn fn, const Big& a, const Big& b) {
    Big r;
    fn(r.v_, a.v_, b.v_, MPFR_RNDN);
    return r;
  }
  template <class Fn>
  static Big apply(Fn fn, const Big& a) {
    Big r;
    fn(r.v_, a.v_, MPFR_RNDN);
    return r;
  }
  mpfr_t v_;
};

// A random input as a user writes one: a few decimals, a long float, a whole
// number, at sizes from 1e-30 to 1e30, or a subnormal.
double random_input(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  switch (rng() % 5) {
    case 0: return std::round(unit(rng) * 20000.0) / 1000.0;
    case 1: return std::round(unit(rng) * 20.0);
    case 2: return unit(rng) * std::pow(10.0, exponent(rng));
    case 3: return unit(rng) * 0x1p-1060;
    default: return unit(rng) * 1000.0;
  }
}

TEST(FloatBall, EnclosesTheExactValueOfTheFormulaOnTheDecimals) {
  std::mt19937_64 rng(20261216);
  for (int trial = 0; trial < 20000; ++trial) {
    const double px = random_input(rng), py = random_input(rng), cx = random_input(rng), cy = random_input(rng);
    double angle = random_input(rng);
    if (trial % 7 == 0) angle = 90.0 + std::ldexp(random_input(rng), -40);
    const std::string label = std::to_string(trial);
    // A rotation about a centre: sums of nearly opposite products included.
    const FloatBall t = ball(angle) * degree_in_radians();
    const FloatBall dx = ball(px) - ball(cx), dy = ball(py) - ball(cy);
    const FloatBall x = (ball(cx) + dx * cos(t)) - dy * sin(t);
    const Big bt = Big(angle) * Big::degree();
    const Big bx = (Big(cx) + (Big(px) - Big(cx)) * cos(bt)) - (Big(py) - Big(cy)) * sin(bt);
    EXPECT_TRUE(bx.within(x)) << label;
    // A quotient, a root and an angle.
    const FloatBall q = (ball(px) * ball(py) + ball(cx)) / (ball(cy) * ball(cy) + exact_ball(1.0));
    EXPECT_TRUE(((Big(px) * Big(py) + Big(cx)) / (Big(cy) * Big(cy) + Big(1.0))).within(q)) << label;
    const FloatBall r = sqrt(ball(px) * ball(px) + ball(py) * ball(py));
    EXPECT_TRUE(sqrt(Big(px) * Big(px) + Big(py) * Big(py)).within(r)) << label;
    const FloatBall a = atan2(ball(py) - ball(cy), ball(px) - ball(cx));
    if (a.finite()) {
      EXPECT_TRUE(atan2(Big(py) - Big(cy), Big(px) - Big(cx)).within(a)) << label;
    }
  }
}

TEST(FloatBall, EnclosesTheExactValueAtEitherEndOfTheFloatRange) {
  // The distance between two lines, |w . (u x v)| / |u x v|, on figures
  // scaled by 10^k: at 1e-80 the squares of the cross product fall among the
  // subnormals, and the bounds of its terms far below them.
  std::mt19937_64 rng(1075);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 20000; ++trial) {
    const double scale = std::pow(10.0, static_cast<int>(rng() % 321) - 160);
    std::array<double, 9> c;
    for (double& x : c) x = rng() % 3 == 0 ? 0.0 : std::round(unit(rng) * 2000.0) / 1000.0 * scale;
    const std::array<FloatBall, 3> w{ball(c[0]), ball(c[1]), ball(c[2])}, u{ball(c[3]), ball(c[4]), ball(c[5])},
        v{ball(c[6]), ball(c[7]), ball(c[8])};
    const std::array<FloatBall, 3> n = cross3(u, v);
    const FloatBall d = abs(dot3(w, n)) / norm3(n);
    if (!d.finite()) continue;
    const std::array<Big, 3> bw{Big(c[0]), Big(c[1]), Big(c[2])}, bu{Big(c[3]), Big(c[4]), Big(c[5])},
        bv{Big(c[6]), Big(c[7]), Big(c[8])};
    const std::array<Big, 3> bn{bu[1] * bv[2] - bu[2] * bv[1], bu[2] * bv[0] - bu[0] * bv[2],
                                bu[0] * bv[1] - bu[1] * bv[0]};
    Big along = bw[0] * bn[0] + bw[1] * bn[1] + bw[2] * bn[2];
    if (along.to_double() < 0.0) along = Big(0.0) - along;
    const Big exact = along / sqrt(bn[0] * bn[0] + bn[1] * bn[1] + bn[2] * bn[2]);
    EXPECT_TRUE(exact.within(d)) << trial << " at " << scale;
  }
}

TEST(FloatBall, WholeNumbersStayExactWhereTheirOperationsAre) {
  // 3 4 - 2 = 10 and 9 / 4 = 2.25, sqrt(16) = 4: no rounding anywhere.
  const FloatBall ten = ball(3.0) * ball(4.0) - ball(2.0);
  EXPECT_TRUE(ten.exact());
  EXPECT_EQ(ten.mid, 10.0);
  EXPECT_TRUE((ball(9.0) / ball(4.0)).exact());
  EXPECT_TRUE(sqrt(ball(16.0)).exact());
  EXPECT_TRUE((ball(0.0) / ball(7.0)).exact());
  // 1 / 3, sqrt(2) and 2^53 + 1 round; 0.1 is no double.
  EXPECT_FALSE((ball(1.0) / ball(3.0)).exact());
  EXPECT_FALSE(sqrt(ball(2.0)).exact());
  EXPECT_FALSE((ball(0x1p53) + ball(1.0)).exact());
  EXPECT_FALSE(ball(0.1).exact());
  EXPECT_FALSE(decimal_ball(PyValue::from_int((std::int64_t{1} << 53) + 1)).has_value());
  EXPECT_FALSE(decimal_ball(f(kInf)).has_value());
}

TEST(FloatBall, KnowsNothingWhereTheFormulaLeavesItsDomain) {
  struct Row {
    const char* what;
    FloatBall b;
  };
  const Row rows[] = {
      {"a divisor that may be 0", ball(1.0) / (ball(0.1) - ball(0.1))},
      {"a root of what may be negative", sqrt(ball(0.1) - ball(0.1))},
      {"an angle by the cut of atan2", atan2(ball(0.1) - ball(0.1), ball(-1.0))},
      {"an angle at the origin", atan2(ball(0.1) - ball(0.1), ball(0.3) - ball(0.3))},
      {"an overflow", ball(1e300) * ball(1e300)},
  };
  for (const Row& row : rows) EXPECT_FALSE(row.b.finite()) << row.what;
  // Beside the cut, or on either side of it, the angle is bounded.
  EXPECT_TRUE(atan2(ball(0.1) - ball(0.1), ball(1.0)).finite());
  EXPECT_TRUE(atan2(ball(1e-300), ball(-1.0)).finite());
}

TEST(FloatBall, TheLargerAndTheSmallerHoldTheExactOnes) {
  std::mt19937_64 rng(31);
  for (int trial = 0; trial < 20000; ++trial) {
    const double x = random_input(rng), y = random_input(rng), z = random_input(rng);
    const FloatBall dx = ball(x) - ball(z), dy = ball(y) - ball(z);
    const Big bx = Big(x) - Big(z), by = Big(y) - Big(z);
    const Big& big_larger = mpfr_cmp(bx.get(), by.get()) >= 0 ? bx : by;
    const Big& big_smaller = mpfr_cmp(bx.get(), by.get()) >= 0 ? by : bx;
    EXPECT_TRUE(big_larger.within(larger(dx, dy))) << trial;
    EXPECT_TRUE(big_smaller.within(smaller(dx, dy))) << trial;
  }
}

TEST(FloatBall, AFewPlacedDecimalIsHeldCloserThanHalfAUnit) {
  // Decimals of 1 to 8 places at sizes up to 1e6, and floats of 17 digits:
  // every ball holds the decimal the float prints as, and a decimal of few
  // places is held within its float's own distance from it.
  std::mt19937_64 rng(51);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int closer = 0;
  for (int trial = 0; trial < 100000; ++trial) {
    const int places = 1 + static_cast<int>(rng() % 8);
    const double scale = std::pow(10.0, static_cast<int>(rng() % 7));
    const double p = std::pow(10.0, places);
    const double x = trial % 4 == 0 ? unit(rng) * scale : std::nearbyint(unit(rng) * scale * p) / p;
    const std::optional<FloatBall> b = close_decimal_ball(f(x));
    ASSERT_TRUE(b.has_value());
    EXPECT_TRUE(Big(x).within(*b)) << x;
    EXPECT_LE(b->rad, ball(x).rad) << x;
    closer += b->rad < ball(x).rad;
  }
  EXPECT_GT(closer, 50000);
  // Whole numbers stay exact, and what decimal_ball refuses is refused.
  EXPECT_TRUE(close_decimal_ball(f(12.0))->exact());
  EXPECT_FALSE(close_decimal_ball(PyValue::from_int((std::int64_t{1} << 53) + 1)).has_value());
  EXPECT_FALSE(close_decimal_ball(f(kInf)).has_value());
}


// The functions the formulas take of balls: each ball holds the function of
// every value of its argument's ball, against MPFR at 512 bits of the
// function of the decimal.
TEST(FloatBall, FunctionsHoldTheirExactValues) {
  std::mt19937_64 rng(20261217);
  using Fn = FloatBall (*)(const FloatBall&);
  using Ref = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  struct Case {
    const char* name;
    Fn f;
    Ref ref;
    double low, high;  // the arguments' range
  };
  const Case cases[] = {
      {"atan", [](const FloatBall& x) { return atan(x); }, mpfr_atan, -1e6, 1e6},
      {"asin", [](const FloatBall& x) { return asin(x); }, mpfr_asin, -0.999999, 0.999999},
      {"acos", [](const FloatBall& x) { return acos(x); }, mpfr_acos, -0.999999, 0.999999},
      {"atanh", [](const FloatBall& x) { return atanh(x); }, mpfr_atanh, -0.999999, 0.999999},
      {"log", [](const FloatBall& x) { return log(x); }, mpfr_log, 1e-300, 1e300},
      {"log1p", [](const FloatBall& x) { return log1p(x); }, mpfr_log1p, -0.999999, 1e10},
      {"exp", [](const FloatBall& x) { return exp(x); }, mpfr_exp, -700.0, 700.0},
      {"asinh", [](const FloatBall& x) { return asinh(x); }, mpfr_asinh, -1e10, 1e10},
      {"sinh", [](const FloatBall& x) { return sinh(x); }, mpfr_sinh, -700.0, 700.0},
      {"cosh", [](const FloatBall& x) { return cosh(x); }, mpfr_cosh, -700.0, 700.0},
      {"tan", [](const FloatBall& x) { return tan(x); }, mpfr_tan, -1.5, 1.5},
  };
  for (const Case& c : cases) {
    std::uniform_real_distribution<double> in(c.low, c.high);
    for (int trial = 0; trial < 3000; ++trial) {
      double x = in(rng);
      // Short decimals as a user writes them, half of the time.
      if (trial % 2 == 0 && std::fabs(x) < 1e6) x = std::round(x * 1000.0) / 1000.0;
      if (!(x > c.low && x < c.high)) continue;
      const FloatBall b = c.f(ball(x));
      const Big exact = Big::of(c.ref, Big(x));
      EXPECT_TRUE(!b.finite() || exact.within(b)) << c.name << "(" << x << ")";
    }
  }
}

// Degrees: cos and sin of an angle reduced to within 45 degrees of a
// quarter turn hold the exact values near every quarter turn, and the arc
// functions in degrees hold theirs.
TEST(FloatBall, DegreeFunctionsHoldTheirExactValues) {
  std::mt19937_64 rng(68);
  std::uniform_int_distribution<int> quarter(-8, 8), power(1, 15);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 5000; ++trial) {
    const double t = trial % 2 == 0 ? 90.0 * quarter(rng) + unit(rng) * std::pow(10.0, -power(rng))
                                    : unit(rng) * 1e6;
    const Turn<FloatBall> turn = turn_of_degrees(ball(t));
    const Big radians = Big(t) * Big::degree();
    // The reference's own pi at 512 bits leaves it that far from an exact 0.
    const auto widened = [](FloatBall b) { return FloatBall(b.mid, b.rad + 0x1p-500L); };
    EXPECT_TRUE(cos(radians).within(widened(turn.cos))) << "cos " << t;
    EXPECT_TRUE(sin(radians).within(widened(turn.sin))) << "sin " << t;
    const double y = unit(rng), x = unit(rng);
    const FloatBall a = atan2_degrees(ball(y), ball(x));
    EXPECT_TRUE(!a.finite() || (atan2(Big(y), Big(x)) / Big::degree()).within(a)) << "atan2 " << y << " " << x;
    const FloatBall c = acos_degrees(ball(y));
    EXPECT_TRUE(!c.finite() || (Big::of(mpfr_acos, Big(y)) / Big::degree()).within(c)) << "acos " << y;
  }
  // Exact at whole quarter turns, at the sixths and on the axes.
  EXPECT_TRUE(turn_of_degrees(FloatBall(90.0)).cos.exact());
  EXPECT_EQ(turn_of_degrees(FloatBall(90.0)).cos.mid, 0.0);
  EXPECT_EQ(turn_of_degrees(FloatBall(-180.0)).sin.mid, 0.0);
  EXPECT_TRUE(turn_of_degrees(FloatBall(-180.0)).sin.exact());
  EXPECT_TRUE(turn_of_degrees(FloatBall(30.0)).sin.exact());
  EXPECT_EQ(turn_of_degrees(FloatBall(30.0)).sin.mid, 0.5);
  EXPECT_EQ(atan2_degrees(FloatBall(-2.0), FloatBall(-2.0)).mid, -135.0);
  EXPECT_TRUE(acos_degrees(FloatBall(-0.5)).exact());
}

}  // namespace
}  // namespace merido
