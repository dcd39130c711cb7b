// The checks' second looks against values computed in MPFR at 256 bits from
// the decimals the inputs print as, over seeded inputs around the figures
// that called for them: points on the sphere close together and nearly
// antipodal, flat spheroids, Platonic solids and spheres near the largest
// volume, lines with huge coefficients, nearly parallel lines, planes with
// tiny normals. Each answer is the reference to the 12 digits it shows, and
// each check refuses the reference moved by a few units of 1e-9: a second
// look that allowed more than the shown digits carry would take those too.
#include <gtest/gtest.h>
#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/py.hpp"
#include "geometry/model/dispatch.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "geometry/topics/solids.hpp"
#include "geometry/topics/space_points.hpp"
#include "geometry/topics/space_lines.hpp"
#include "geometry/topics/transforms.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/stretch_support.hpp"

namespace merido {
namespace {

using capability_test::inputs_of;
using capability_test::residual_of;
using stretch_test::dict_of;

constexpr mpfr_prec_t kBits = 256;
constexpr unsigned kSeed = 61;

// An MPFR number at 256 bits with the few operations the references need.
class Big {
 public:
  Big() { mpfr_init2(v_, kBits); }
  Big(double x) : Big() { mpfr_set_d(v_, x, MPFR_RNDN); }
  explicit Big(const mpq_class& q) : Big() { mpfr_set_q(v_, q.get_mpq_t(), MPFR_RNDN); }
  Big(const Big& o) : Big() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Big& operator=(const Big& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Big() { mpfr_clear(v_); }

  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

  friend Big operator+(const Big& a, const Big& b) { return apply(mpfr_add, a, b); }
  friend Big operator-(const Big& a, const Big& b) { return apply(mpfr_sub, a, b); }
  friend Big operator*(const Big& a, const Big& b) { return apply(mpfr_mul, a, b); }
  friend Big operator/(const Big& a, const Big& b) { return apply(mpfr_div, a, b); }
  friend Big operator-(const Big& a) { return Big(0.0) - a; }

  template <class F>
  static Big apply(F f, const Big& a, const Big& b) {
    Big r;
    f(r.v_, a.v_, b.v_, MPFR_RNDN);
    return r;
  }
  template <class F>
  static Big apply(F f, const Big& a) {
    Big r;
    f(r.v_, a.v_, MPFR_RNDN);
    return r;
  }

 private:
  mpfr_t v_;
};

Big sin(const Big& x) { return Big::apply(mpfr_sin, x); }
Big cos(const Big& x) { return Big::apply(mpfr_cos, x); }
Big sqrt(const Big& x) { return Big::apply(mpfr_sqrt, x); }
Big atanh(const Big& x) { return Big::apply(mpfr_atanh, x); }
Big atan2(const Big& y, const Big& x) { return Big::apply(mpfr_atan2, y, x); }
Big pi() {
  Big r;
  mpfr_const_pi(r.get(), MPFR_RNDN);
  return r;
}
Big radians(const Big& degrees) { return degrees * pi() / Big(180.0); }

// A decimal m x 10^e with m of at most 12 digits: its text, its double (the
// engine's input) and its exact value (the decimal the double prints as).
struct Decimal {
  std::string text;
  double value = 0.0;
  mpq_class exact;
};

Decimal decimal(std::int64_t m, int e) {
  Decimal d;
  d.text = std::to_string(m) + "e" + std::to_string(e);
  d.value = std::strtod(d.text.c_str(), nullptr);
  mpz_class ten_power;
  mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(e < 0 ? -e : e));
  d.exact = e < 0 ? mpq_class(mpz_class(static_cast<long>(m)), ten_power) : mpq_class(mpz_class(static_cast<long>(m)) * ten_power);
  d.exact.canonicalize();
  return d;
}

// Whether a shown output is the reference to its 12 digits: within half a
// unit in its 12th significant digit (a hair more for the reference's own
// rounding to a double), or the nearest subnormal.
bool shown_digits_agree(double shown, const Big& reference) {
  const double r = reference.to_double();
  if (r == 0.0) return shown == 0.0;
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(r))) - 11);
  return std::fabs(shown - r) <= 0.5 * unit * (1 + 1e-6) + 0x1p-1074;
}

double output(const ProcedureResult& r, std::size_t index) {
  const auto* computed = std::get_if<ProcedureComputed>(&r);
  if (!computed || index >= computed->outputs.size()) return std::nan("");
  return std::stod(json_write(computed->outputs[index].value));
}

PyValue f(double x) { return PyValue::from_float(x); }

// ---- initial bearing ----

// The forward azimuth at 256 bits, degrees in [0, 360).
Big bearing_reference(const mpq_class& lat1, const mpq_class& lon1, const mpq_class& lat2, const mpq_class& lon2) {
  const Big p1 = radians(Big(lat1)), p2 = radians(Big(lat2)), dl = radians(Big(lon2) - Big(lon1));
  const Big y = sin(dl) * cos(p2);
  const Big x = cos(p1) * sin(p2) - sin(p1) * cos(p2) * cos(dl);
  Big b = atan2(y, x) * Big(180.0) / pi();
  if (b.to_double() < 0) b = b + Big(360.0);
  return b;
}

TEST(SpaceSecondLooks, BearingsOfClosePointsAndNearAntipodesAgreeWithMpfr) {
  std::mt19937_64 gen(kSeed);
  // Degrees in units of 1e-9, and steps of 1e-9 to 1e-2 degrees.
  std::uniform_int_distribution<std::int64_t> lat(-80000000000, 80000000000);
  std::uniform_int_distribution<std::int64_t> lon(-179000000000, 179000000000);
  std::uniform_int_distribution<int> power(0, 5);
  std::uniform_int_distribution<std::int64_t> step(-99, 99);
  int compared = 0;
  for (int n = 0; n < 240; ++n) {
    const bool antipode = n % 3 == 2;
    const std::int64_t m1 = lat(gen), o1 = lon(gen);
    const auto scale = static_cast<std::int64_t>(std::pow(10, power(gen)));
    const std::int64_t m2 = (antipode ? -m1 : m1) + step(gen) * scale;
    const std::int64_t o2 = o1 + (antipode ? (o1 < 0 ? 180000000000 : -180000000000) : 0) + step(gen) * scale;
    const Decimal a1 = decimal(m1, -9), b1 = decimal(o1, -9), a2 = decimal(m2, -9), b2 = decimal(o2, -9);
    const ProcedureInputs inputs =
        inputs_of({{"lat1", a1.value}, {"lon1", b1.value}, {"lat2", a2.value}, {"lon2", b2.value}});
    const ProcedureResult r = dispatch_capability("initial_bearing", inputs);
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n) + ": " + a1.text + " " +
                              b1.text + " -> " + a2.text + " " + b2.text;
    if (std::holds_alternative<ProcedureRefused>(r)) continue;  // coincident or antipodal within 1e-12 rad
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    const Big want = bearing_reference(a1.exact, b1.exact, a2.exact, b2.exact);
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(output(r, 0), want)) << label << ": " << output(r, 0) << " against "
                                                         << want.to_double();
    // Moved by 2e-9 rad, the bearing is refused, however close the points.
    const PyValue in = dict_of({{"lat1", f(a1.value)}, {"lon1", f(b1.value)}, {"lat2", f(a2.value)}, {"lon2", f(b2.value)}});
    const double moved = std::fmod(want.to_double() + 2e-9 * 180.0 / std::numbers::pi + 360.0, 360.0);
    const PyResult check = check_initial_bearing(in, dict_of({{"bearing", f(moved)}}));
    ASSERT_TRUE(check.has_value()) << label;
    EXPECT_GT(check.value().as_float(), 1e-9) << label;
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

// ---- flat spheroids ----

Big oblate_surface(const Big& a, const Big& c) {
  const Big e = sqrt(Big(1.0) - (c / a) * (c / a));
  return Big(2.0) * pi() * a * a * (Big(1.0) + (Big(1.0) - e * e) / e * atanh(e));
}

TEST(SpaceSecondLooks, FlatSpheroidsAgreeWithMpfr) {
  std::mt19937_64 gen(kSeed);
  std::uniform_real_distribution<double> ratio(-9.0, std::log10(0.002));
  for (int n = 0; n < 24; ++n) {
    const Decimal a = decimal(1000 + n, -3);
    const Decimal c = decimal(static_cast<std::int64_t>(std::pow(10.0, ratio(gen) + 6) * 1000), -9);
    const ProcedureResult r = dispatch_capability("spheroid_measures", inputs_of({{"a", a.value}, {"c", c.value}}));
    const std::string label = "seed " + std::to_string(kSeed) + ": a " + a.text + " c " + c.text;
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    const Big want = oblate_surface(Big(a.exact), Big(c.exact));
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(output(r, 0), want)) << label;
    const PyValue in = dict_of({{"a", f(a.value)}, {"c", f(c.value)}});
    const auto residual = [&](double surface) {
      return check_spheroid_measures(in, dict_of({{"surface_area", f(surface)}, {"volume", f(output(r, 1))}}))
          .value()
          .as_float();
    };
    EXPECT_GT(residual(want.to_double() * (1 + 3e-9)), 1e-9) << label;
    EXPECT_GT(residual(want.to_double() * (1 - 3e-9)), 1e-9) << label;
  }
}

// ---- solids near the largest volume ----

TEST(SpaceSecondLooks, SolidsNearTheLargestVolumeAgreeWithMpfr) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> mantissa(100000000000, 350000000000);  // x 1e91: 1e102 to 3.5e102
  for (int n = 0; n < 20; ++n) {
    const Decimal r = decimal(mantissa(gen), 91);
    const ProcedureResult result = dispatch_capability("sphere_measures", inputs_of({{"radius", r.value}}));
    const std::string label = "seed " + std::to_string(kSeed) + ": radius " + r.text;
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(result)) << label;
    const Big R(r.exact);
    const Big volume = Big(4.0) * pi() * R * R * R / Big(3.0);
    const Big surface = Big(4.0) * pi() * R * R;
    EXPECT_LE(residual_of(result), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(output(result, 0), volume)) << label;
    EXPECT_TRUE(shown_digits_agree(output(result, 1), surface)) << label;
    const PyValue in = dict_of({{"radius", f(r.value)}});
    const PyResult moved =
        check_sphere_measures(in, dict_of({{"volume", f(volume.to_double() * (1 + 3e-9))}, {"surface_area", f(output(result, 1))}}));
    EXPECT_GT(moved.value().as_float(), 1e-9) << label;
  }
  // The Platonic solids beyond 2^256: the check's second look keeps each
  // measure at least 1 where it was, so a volume 3e-9 off is seen.
  const char* const solids[] = {"tetrahedron", "cube", "octahedron", "dodecahedron", "icosahedron"};
  for (const char* solid : solids) {
    for (const double edge : {2e77, 1.5e101, 2.7e102}) {
      const ProcedureInputs inputs = {{"solid", BoundValue{std::string(solid)}}, {"edge", BoundValue{edge}}};
      const ProcedureResult result = dispatch_capability("platonic_solid", inputs);
      const std::string label = std::string(solid) + " edge " + std::to_string(edge);
      if (!std::holds_alternative<ProcedureComputed>(result)) continue;  // the volume beyond the floats
      EXPECT_LE(residual_of(result), 1e-9) << label;
      const auto* computed = std::get_if<ProcedureComputed>(&result);
      std::vector<std::pair<const char*, PyValue>> outputs;
      for (const ProcedureOutput& o : computed->outputs) {
        const double v = std::stod(json_write(o.value));
        const bool ints = o.name != "volume" && o.name != "surface_area" && o.name != "circumradius" && o.name != "inradius";
        outputs.emplace_back(o.name.c_str(),
                             ints ? PyValue::from_int(static_cast<std::int64_t>(v))
                                  : f(o.name == "volume" ? v * (1 + 3e-9) : v));
      }
      const PyValue in = dict_of({{"solid", py_str_new(solid)}, {"edge", f(edge)}});
      EXPECT_GT(check_platonic_solid(in, dict_of(outputs)).value().as_float(), 1e-9) << label;
    }
  }
}

// ---- reflections in lines of huge or tiny coefficients ----

TEST(SpaceSecondLooks, ReflectionsInScaledLinesAgreeWithExactImages) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> digits(-999999, 999999);
  std::uniform_int_distribution<int> exponent(150, 300);
  for (int n = 0; n < 60; ++n) {
    const int e = (n % 2 ? 1 : -1) * exponent(gen);
    const Decimal px = decimal(digits(gen), -3), py = decimal(digits(gen), -3);
    const Decimal a = decimal(digits(gen) | 1, e - 6), b = decimal(digits(gen) | 1, e - 6), c = decimal(digits(gen), e - 6);
    const ProcedureResult r = dispatch_capability(
        "reflect_point_line", inputs_of({{"px", px.value}, {"py", py.value}, {"a", a.value}, {"b", b.value}, {"c", c.value}}));
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n);
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    // P - 2 s (a, b), s = (a px + b py + c) / (a^2 + b^2), exactly.
    const mpq_class s = (a.exact * px.exact + b.exact * py.exact + c.exact) / (a.exact * a.exact + b.exact * b.exact);
    const Big x(px.exact - 2 * s * a.exact), y(py.exact - 2 * s * b.exact);
    EXPECT_LE(residual_of(r), 1e-9) << label;
    // A coordinate within the snap of 0 is 0.0 (round-off at this scale).
    const double scale = std::fmax(1.0, std::fmax(std::fabs(px.value), std::fabs(py.value)));
    if (std::fabs(x.to_double()) > 1e-13 * scale) {
      EXPECT_TRUE(shown_digits_agree(output(r, 0), x)) << label;
    }
    if (std::fabs(y.to_double()) > 1e-13 * scale) {
      EXPECT_TRUE(shown_digits_agree(output(r, 1), y)) << label;
    }
    const PyValue in = dict_of({{"px", f(px.value)}, {"py", f(py.value)}, {"a", f(a.value)}, {"b", f(b.value)}, {"c", f(c.value)}});
    const double off = 3e-9 * std::fmax(1.0, std::fmax(std::fabs(x.to_double()), std::fabs(y.to_double())));
    const PyResult moved = check_reflect_point_line(in, dict_of({{"x", f(x.to_double() + off)}, {"y", f(y.to_double())}}));
    EXPECT_GT(moved.value().as_float(), 1e-9) << label;
  }
}

// ---- nearly parallel lines ----

TEST(SpaceSecondLooks, NearlyParallelLinesAgreeWithTheExactDistance) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> digits(-9999, 9999), tilt_digits(1, 99), along(1, 99);
  std::uniform_int_distribution<int> tilt(6, 10);
  for (int n = 0; n < 60; ++n) {
    // d1 = (1, 2, 3) and d2 = d1 + (e1, 0, e2) with e1, e2 = m1, m2 x 10^-t,
    // decimals that no double holds: the common normal runs along n0 = (2
    // m2, 3 m1 - m2, -2 m1), and the second point lies off the first along
    // both n0 and d1 x n0, so that the distance, s |n0|, depends on the
    // normal's direction to first order.
    const int t = tilt(gen);
    const auto power = static_cast<std::int64_t>(std::pow(10, t));
    const std::int64_t m1 = tilt_digits(gen), m2 = tilt_digits(gen);
    const Decimal d1x = decimal(1, 0), d1y = decimal(2, 0), d1z = decimal(3, 0);
    const Decimal d2x = decimal(power + m1, -t), d2y = decimal(2, 0), d2z = decimal(3 * power + m2, -t);
    const std::int64_t n0[3] = {2 * m2, 3 * m1 - m2, -2 * m1};
    const std::int64_t side[3] = {2 * n0[2] - 3 * n0[1], 3 * n0[0] - n0[2], n0[1] - 2 * n0[0]};  // d1 x n0
    const std::int64_t s1 = along(gen), s2 = along(gen);
    const std::int64_t mx = digits(gen), my = digits(gen), mz = digits(gen);
    const Decimal px = decimal(mx, -3), py = decimal(my, -3), pz = decimal(mz, -3);
    const Decimal qx = decimal(mx + s1 * n0[0] + s2 * side[0], -3), qy = decimal(my + s1 * n0[1] + s2 * side[1], -3),
                  qz = decimal(mz + s1 * n0[2] + s2 * side[2], -3);
    const ProcedureInputs inputs = {{"p1", BoundValue{std::vector<double>{px.value, py.value, pz.value}}},
                                    {"d1", BoundValue{std::vector<double>{d1x.value, d1y.value, d1z.value}}},
                                    {"p2", BoundValue{std::vector<double>{qx.value, qy.value, qz.value}}},
                                    {"d2", BoundValue{std::vector<double>{d2x.value, d2y.value, d2z.value}}}};
    const ProcedureResult r = dispatch_capability("skew_lines_distance", inputs);
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n) + " tilt 1e-" +
                              std::to_string(t);
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    // |w . (d1 x d2)| / |d1 x d2|, exactly until the root.
    const mpq_class wx = qx.exact - px.exact, wy = qy.exact - py.exact, wz = qz.exact - pz.exact;
    const mpq_class nx = d1y.exact * d2z.exact - d1z.exact * d2y.exact, ny = d1z.exact * d2x.exact - d1x.exact * d2z.exact,
                    nz = d1x.exact * d2y.exact - d1y.exact * d2x.exact;
    const mpq_class along = wx * nx + wy * ny + wz * nz;
    const Big want = sqrt(Big(mpq_class(along * along / (nx * nx + ny * ny + nz * nz))));
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(output(r, 0), want)) << label << ": " << output(r, 0) << " against " << want.to_double();
    // Moved by 3e-9 of the points' separation (the check's own scale), the
    // distance is refused.
    const double separation = std::hypot(qx.value - px.value, qy.value - py.value, qz.value - pz.value);
    const auto vec = [](const Decimal& x, const Decimal& y, const Decimal& z) {
      return py_list_new({f(x.value), f(y.value), f(z.value)});
    };
    const PyValue in = dict_of({{"p1", vec(px, py, pz)}, {"d1", vec(d1x, d1y, d1z)}, {"p2", vec(qx, qy, qz)},
                                {"d2", vec(d2x, d2y, d2z)}});
    const PyResult moved = check_skew_lines_distance(
        in, dict_of({{"distance", f(want.to_double() + 3e-9 * std::fmax(1.0, separation))}, {"parallel", py_str_new("no")}}));
    EXPECT_GT(moved.value().as_float(), 1e-9) << label;
  }
}

// ---- planes with tiny normals ----

TEST(SpaceSecondLooks, DistancesToPlanesOfTinyNormalsAgreeWithExactValues) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> digits(1, 9999);
  std::uniform_int_distribution<int> exponent(160, 300);
  for (int n = 0; n < 60; ++n) {
    const int e = -exponent(gen);
    const Decimal px = decimal(digits(gen), -3), py = decimal(digits(gen), -3), pz = decimal(digits(gen), -3);
    const Decimal a = decimal(digits(gen), e), b = decimal(digits(gen), e), c = decimal(digits(gen), e), d = decimal(-7, 0);
    const ProcedureResult r = dispatch_capability(
        "point_plane_distance",
        inputs_of({{"px", px.value}, {"py", py.value}, {"pz", pz.value}, {"a", a.value}, {"b", b.value}, {"c", c.value}, {"d", d.value}}));
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n);
    const mpq_class s = a.exact * px.exact + b.exact * py.exact + c.exact * pz.exact + d.exact;
    const Big want = sqrt(Big(mpq_class(s * s / (a.exact * a.exact + b.exact * b.exact + c.exact * c.exact))));
    if (!std::isfinite(want.to_double())) continue;  // refused beyond the largest float
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(output(r, 0), want)) << label;
    // Moved by 3e-9 of itself, the distance is refused.
    const PyValue in = dict_of({{"px", f(px.value)}, {"py", f(py.value)}, {"pz", f(pz.value)}, {"a", f(a.value)},
                                {"b", f(b.value)}, {"c", f(c.value)}, {"d", f(d.value)}});
    const PyResult moved = check_point_plane_distance(in, dict_of({{"distance", f(want.to_double() * (1 + 3e-9))},
                                                                  {"fx", f(output(r, 1))},
                                                                  {"fy", f(output(r, 2))},
                                                                  {"fz", f(output(r, 3))}}));
    EXPECT_GT(moved.value().as_float(), 1e-9) << label;
  }
}

// ---- needle triangles ----

TEST(SpaceSecondLooks, NeedleTrianglesAgreeWithTheExactCrossProduct) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> length(1, 999), rise(1, 999);
  for (int n = 0; n < 60; ++n) {
    // A base of up to 1e6 along (1, 1, 1), in units of 1e-3, and an apex
    // lifted off its line by 1e-3 to 1: the float sides cancel in Heron's
    // product, and the area is at least about 1.
    const std::int64_t base = length(gen) * 1000000000, lift = rise(gen);
    const Decimal ax = decimal(0, 0), ay = decimal(0, 0), az = decimal(0, 0);
    const Decimal bx = decimal(base, -3), by = decimal(base, -3), bz = decimal(base, -3);
    const Decimal cx = decimal(base / 2, -3), cy = decimal(base / 2, -3), cz = decimal(base / 2 + lift, -3);
    const std::vector<double> points{ax.value, ay.value, az.value, bx.value, by.value, bz.value,
                                     cx.value, cy.value, cz.value};
    const ProcedureResult r = dispatch_capability("triangle_area_3d", {{"points", BoundValue{points}}});
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n) + ": base " + bx.text +
                              " apex z " + cz.text;
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    // |(B - A) x (C - A)| / 2, exactly until the root.
    const mpq_class ux = bx.exact, uy = by.exact, uz = bz.exact, vx = cx.exact, vy = cy.exact, vz = cz.exact;
    const mpq_class kx = uy * vz - uz * vy, ky = uz * vx - ux * vz, kz = ux * vy - uy * vx;
    const Big want = sqrt(Big(mpq_class(kx * kx + ky * ky + kz * kz))) / Big(2.0);
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(output(r, 0), want)) << label << ": " << output(r, 0) << " against " << want.to_double();
    const PyResult moved = run_check_triangle_area_3d(
        dict_of({{"points", py_list_from_floats(points)}}),
        dict_of({{"area", f(want.to_double() * (1 + 3e-9))}, {"perimeter", f(output(r, 1))}}));
    EXPECT_GT(moved.value().as_float(), 1e-9) << label;
  }
}

// ---- small spherical triangles on large spheres ----

Big unit_component(const Big& lat, const Big& lon, int i) {
  const Big p = radians(lat), l = radians(lon);
  if (i == 0) return cos(p) * cos(l);
  if (i == 1) return cos(p) * sin(l);
  return sin(p);
}

TEST(SpaceSecondLooks, SmallSphericalTrianglesAgreeWithMpfr) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> lat(-700000, 700000), lon(-1700000, 1700000);  // x 1e-4 degrees
  std::uniform_int_distribution<std::int64_t> step(1, 99);
  for (int n = 0; n < 40; ++n) {
    const std::int64_t a = lat(gen), o = lon(gen);
    const Decimal lat1 = decimal(a, -4), lon1 = decimal(o, -4);
    const Decimal lat2 = decimal(a + step(gen), -4), lon2 = decimal(o, -4);
    const Decimal lat3 = decimal(a, -4), lon3 = decimal(o + step(gen), -4);
    const Decimal radius = decimal(6371, 100);
    const ProcedureInputs inputs = {
        {"points", BoundValue{std::vector<double>{lat1.value, lon1.value, lat2.value, lon2.value, lat3.value, lon3.value}}},
        {"radius", BoundValue{radius.value}}};
    const ProcedureResult r = dispatch_capability("spherical_triangle_area", inputs);
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n);
    if (std::holds_alternative<ProcedureRefused>(r)) continue;  // the triple product below 1e-12
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    // tan(E / 2) = |u1 . (u2 x u3)| / (1 + u1.u2 + u2.u3 + u1.u3) at 256 bits.
    Big u[3][3];
    const Decimal* vertices[3][2] = {{&lat1, &lon1}, {&lat2, &lon2}, {&lat3, &lon3}};
    for (int v = 0; v < 3; ++v)
      for (int i = 0; i < 3; ++i) u[v][i] = unit_component(Big(vertices[v][0]->exact), Big(vertices[v][1]->exact), i);
    const auto dot = [&](int p, int q) { return u[p][0] * u[q][0] + u[p][1] * u[q][1] + u[p][2] * u[q][2]; };
    const Big triple = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                       u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    const Big excess = Big(2.0) * atan2(triple.to_double() < 0 ? -triple : triple, Big(1.0) + dot(0, 1) + dot(1, 2) + dot(0, 2));
    const Big area = excess * Big(radius.exact) * Big(radius.exact);
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(output(r, 1), area)) << label << ": " << output(r, 1) << " against " << area.to_double();
    const std::vector<double> flat{lat1.value, lon1.value, lat2.value, lon2.value, lat3.value, lon3.value};
    const PyValue in = dict_of({{"points", py_list_from_floats(flat)}, {"radius", f(radius.value)}});
    const PyResult moved = check_spherical_triangle_area(
        in, dict_of({{"excess", f(output(r, 0))}, {"area", f(area.to_double() * (1 + 3e-9))}}));
    EXPECT_GT(moved.value().as_float(), 1e-9) << label;
  }
}

// ---- steep quadratic surfaces ----

TEST(SpaceSecondLooks, CurvaturesAtSteepPointsAgreeWithMpfr) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> digits(1, 9999);
  std::uniform_int_distribution<int> exponent(100, 300);
  for (int n = 0; n < 40; ++n) {
    const Decimal A = decimal(digits(gen), -3), B = decimal(digits(gen) - 5000, -3), C = decimal(digits(gen), -3);
    const Decimal x0 = decimal(digits(gen), exponent(gen)), y0 = decimal(-digits(gen), -3);
    const ProcedureResult r = dispatch_capability(
        "surface_curvature",
        inputs_of({{"A", A.value}, {"B", B.value}, {"C", C.value}, {"D", 0.0}, {"E", 0.0}, {"x0", x0.value}, {"y0", y0.value}}));
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n) + ": x0 " + x0.text;
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    const Big a(A.exact), b(B.exact), c(C.exact), x(x0.exact), y(y0.exact);
    const Big fx = Big(2.0) * a * x + b * y, fy = b * x + Big(2.0) * c * y;
    const Big w = Big(1.0) + fx * fx + fy * fy;
    const Big gaussian = (Big(4.0) * a * c - b * b) / (w * w);
    const Big mean = ((Big(1.0) + fy * fy) * Big(2.0) * a - Big(2.0) * fx * fy * b + (Big(1.0) + fx * fx) * Big(2.0) * c) /
                     (Big(2.0) * w * sqrt(w));
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(output(r, 0), gaussian)) << label;
    EXPECT_TRUE(shown_digits_agree(output(r, 1), mean)) << label << ": " << output(r, 1) << " against " << mean.to_double();
  }
}

}  // namespace
}  // namespace merido
