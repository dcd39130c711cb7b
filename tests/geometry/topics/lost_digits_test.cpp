// Coordinate-geometry figures whose float formulas lose the shown digits,
// against references computed here at 256 bits (GMP rationals, MPFR for roots
// and angles) on the decimals as written: nearly parallel lines and lines
// meeting near the origin beside large constants, nearly collinear triangles
// with a point, triangles of mixed magnitudes, small steps of a path far from
// the origin, and lines tangent on their decimals with coefficients near
// either end of the float range. For each family:
// - every answer that passes its check shows each value to its last digit
//   (within one unit of its 12th significant digit; a centre or a meeting
//   point that the snapping takes to 0.0 only where the reference lies within
//   the snapping floor);
// - where the figure has an answer in floats it is answered, not refused;
// - for the checks that judge the shown digits: the check passes the
//   reference rounded to 12 digits and refuses it with one value moved by
//   three units of its 12th digit.
// MERIDO_TEST_SEED changes the seed.
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/py.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/model/dispatch.hpp"
#include "geometry/topics/intersections.hpp"
#include "geometry/topics/triangle_coords.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/seed_support.hpp"

namespace merido {
namespace {

using frame::num;

using test::degrees_of;
using test::nearest;
using test::over_root_sum;
using test::root_sum;
using test::unit_of;

mpq_class dec(double x) { return test::decimal_rational(x); }

// A reference value; `snap` is the floor below which the procedure reports
// the value as 0.0 (0 for a value that is never snapped).
struct Reference {
  std::string name;
  double value;
  double snap = 0.0;
};

bool agrees(double shown, const Reference& r) {
  if (shown == 0.0 && std::fabs(r.value) <= r.snap) return true;
  if (r.value == 0.0 || shown == 0.0) return shown == r.value;
  return std::fabs(shown - r.value) <= 1.0001 * unit_of(shown);
}

// ---- running a figure ----

using Check = std::function<PyResult(PyValue, PyValue)>;

struct Case {
  std::string key;
  ProcedureInputs inputs;
  PyValue check_inputs;
  std::vector<Reference> refs;
  std::vector<std::pair<std::string, PyValue>> exact_outputs;  // compared as they are (counts)
  Check check;  // one that judges the shown digits, or none
  std::string text;
};

double shown_value(const ProcedureComputed& answer, const std::string& name) {
  for (const ProcedureOutput& out : answer.outputs) {
    if (out.name != name) continue;
    if (out.value.is_number()) return std::strtod(out.value.number_text().c_str(), nullptr);
    ADD_FAILURE() << name << " is " << json_write(out.value);
    return std::nan("");
  }
  ADD_FAILURE() << "no output " << name;
  return std::nan("");
}

// The reference outputs rounded to 12 digits, the one named `moved` three
// units of its 12th digit nearer to zero.
PyValue outputs_of(const Case& c, const std::string& moved) {
  std::vector<PyPair> items;
  for (const Reference& r : c.refs) {
    double v = rounded_to_12_digits(r.value);
    if (r.name == moved) v -= std::copysign(3.0 * unit_of(v), v);
    items.emplace_back(frame::text(r.name), num(v));
  }
  for (const auto& [name, value] : c.exact_outputs) items.emplace_back(frame::text(name), value);
  return py_dict_new(std::move(items));
}

double residual_of(const PyResult& r) {
  if (r.is_error()) return 1.0;
  if (r.value().is_bool()) return r.value().as_bool() ? 0.0 : 1.0;
  return r.value().as_float();
}

// Runs a case; true when it was answered.
bool run_case(const Case& c) {
  SCOPED_TRACE(c.key + " " + c.text);
  const ProcedureResult answer = dispatch_capability(c.key, c.inputs);
  bool shown = false;
  if (const auto* computed = std::get_if<ProcedureComputed>(&answer); computed && computed->residual <= 1e-9) {
    shown = true;
    for (const Reference& r : c.refs) {
      const double v = shown_value(*computed, r.name);
      EXPECT_TRUE(agrees(v, r)) << r.name << " shown " << v << " exact " << r.value;
    }
    for (const auto& [name, value] : c.exact_outputs) {
      for (const ProcedureOutput& out : computed->outputs) {
        if (out.name == name) {
          EXPECT_EQ(json_write(out.value), std::to_string(value.as_int())) << name;
        }
      }
    }
  }
  if (c.check) {
    EXPECT_LE(residual_of(c.check(c.check_inputs, outputs_of(c, ""))), 1e-9) << "the exact values rounded";
    for (const Reference& r : c.refs) {
      if (r.value == 0.0 || !std::isfinite(r.value)) continue;
      EXPECT_GT(residual_of(c.check(c.check_inputs, outputs_of(c, r.name))), 1e-9) << r.name << " moved";
    }
  }
  return shown;
}

PyValue dict_of(std::vector<std::pair<const char*, PyValue>> items) {
  std::vector<PyPair> pairs;
  for (auto& [k, v] : items) pairs.emplace_back(frame::text(k), std::move(v));
  return py_dict_new(std::move(pairs));
}

ProcedureInputs numbers(std::vector<std::pair<const char*, double>> values) {
  ProcedureInputs inputs;
  for (const auto& [name, value] : values) inputs.emplace(name, BoundValue{value});
  return inputs;
}

PyValue numbers_dict(const std::vector<std::pair<const char*, double>>& values) {
  std::vector<std::pair<const char*, PyValue>> items;
  for (const auto& [name, value] : values) items.emplace_back(name, num(value));
  return dict_of(std::move(items));
}

std::string text_of(const std::vector<double>& v) {
  std::string t;
  char buf[40];
  for (double x : v) {
    std::snprintf(buf, sizeof buf, "%.17g ", x);
    t += buf;
  }
  return t;
}

// A decimal of `digits` places in [-bound, bound], as its double.
double decimal(std::mt19937_64& rng, double bound, int digits) {
  const double scale = std::pow(10.0, digits);
  std::uniform_int_distribution<std::int64_t> pick(static_cast<std::int64_t>(-bound * scale),
                                                    static_cast<std::int64_t>(bound * scale));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, static_cast<double>(pick(rng)) / scale);
  return std::strtod(buf, nullptr);
}

// A value of random sign and a magnitude of 10^lo to 10^hi, rounded to six
// significant digits.
double magnitude(std::mt19937_64& rng, int lo, int hi) {
  std::uniform_real_distribution<double> e(lo, hi);
  std::uniform_int_distribution<int> sign(0, 1);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", (sign(rng) ? -1.0 : 1.0) * std::pow(10.0, e(rng)));
  return std::strtod(buf, nullptr);
}

// ---- lines ----

Case line_case(const std::string& key, const std::vector<double>& c) {
  const std::vector<std::pair<const char*, double>> named{{"a1", c[0]}, {"b1", c[1]}, {"c1", c[2]},
                                                          {"a2", c[3]}, {"b2", c[4]}, {"c2", c[5]}};
  Case k;
  k.key = key;
  k.inputs = numbers(named);
  k.check_inputs = numbers_dict(named);
  k.text = text_of(c);
  const mpq_class a1 = dec(c[0]), b1 = dec(c[1]), c1 = dec(c[2]), a2 = dec(c[3]), b2 = dec(c[4]), c2 = dec(c[5]);
  if (key == "line_intersection") {
    const mpq_class D = a1 * b2 - a2 * b1;
    // The snapping floor: 1e-13 times the larger constant of the equations
    // with max(|a|, |b|) brought into [1, 2), at least 1.
    const auto unit = [](double a, double b, double cc) {
      return std::ldexp(std::fabs(cc), -std::ilogb(std::fmax(std::fabs(a), std::fabs(b))));
    };
    const double snap = 1e-13 * std::fmax(1.0, std::fmax(unit(c[0], c[1], c[2]), unit(c[3], c[4], c[5])));
    k.refs = {{"x", nearest((b1 * c2 - b2 * c1) / D), snap}, {"y", nearest((c1 * a2 - c2 * a1) / D), snap}};
    k.check = run_check_line_intersection;
  } else {
    const mpq_class cross = a1 * b2 - a2 * b1, dot = a1 * a2 + b1 * b2;
    k.refs = {{"angle", degrees_of(abs(cross), abs(dot))}};
    k.check = check_angle_between_lines;
  }
  return k;
}

TEST(LostDigits, NearlyParallelLinesShowTheirExactMeetingPointAndAngle) {
  const std::uint64_t seed = test::test_seed(71301);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> places(7, 12), kind(0, 2);
  int figures = 0, shown = 0;
  for (int i = 0; i < 80; ++i) {
    const double a1 = decimal(rng, 5, 6), b1 = decimal(rng, 5, 6);
    if (a1 == 0 && b1 == 0) continue;
    std::vector<double> c;
    switch (kind(rng)) {
      case 0: {
        // One coefficient a unit of its last written place away.
        const int d = places(rng);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", d, a1 + std::pow(10.0, -d));
        c = {a1, b1, decimal(rng, 100, 2), std::strtod(buf, nullptr), b1, decimal(rng, 100, 2)};
        break;
      }
      case 1:
        // Parallel on the decimals (ten times the first line), not in floats.
        c = {a1, b1, decimal(rng, 100, 2), a1 * 10, b1 * 10, decimal(rng, 100, 2)};
        break;
      default: {
        // Meeting at x0 near the origin, the constants of size 100.
        const double x0 = magnitude(rng, -12, -2), y0 = decimal(rng, 20, 3);
        const double a2 = decimal(rng, 5, 3), b2 = decimal(rng, 5, 3);
        c = {a1, b1, -(a1 * x0 + b1 * y0), a2, b2, -(a2 * x0 + b2 * y0)};
        break;
      }
    }
    ++figures;
    const bool parallel = dec(c[0]) * dec(c[4]) == dec(c[3]) * dec(c[1]);
    if (!parallel) shown += run_case(line_case("line_intersection", c));
    shown += run_case(line_case("angle_between_lines", c));
  }
  // The meeting points exist in floats, but a few near the origin are
  // refused: the snapping floor takes them to 0.0, which the check cannot
  // vouch for.
  EXPECT_GT(shown, 3 * figures / 2);
}

// ---- triangles ----

std::vector<Case> triangle_cases(const std::vector<double>& v, double px, double py) {
  const mpq_class ax = dec(v[0]), ay = dec(v[1]), bx = dec(v[2]), by = dec(v[3]), cx = dec(v[4]), cy = dec(v[5]);
  double scale = 0.0;
  for (double x : v) scale = std::fmax(scale, std::fabs(x));
  const double snap = 1e-13 * std::fmax(1.0, scale);
  const mpq_class a2 = (bx - cx) * (bx - cx) + (by - cy) * (by - cy);
  const mpq_class b2 = (ax - cx) * (ax - cx) + (ay - cy) * (ay - cy);
  const mpq_class c2 = (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
  const mpq_class twice = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  const std::string text = text_of(v);
  const auto base = [&](const char* key) {
    Case k;
    k.key = key;
    k.inputs.emplace("points", BoundValue{v});
    k.check_inputs = dict_of({{"points", py_list_from_floats(v)}});
    k.text = text;
    return k;
  };
  std::vector<Case> cases;
  {
    Case k = base("triangle_circumcircle");
    const mpq_class dbx = bx - ax, dby = by - ay, dcx = cx - ax, dcy = cy - ay;
    const mpq_class d = 2 * (dbx * dcy - dby * dcx);
    const mpq_class ox = (dcy * c2 - dby * b2) / d, oy = (dbx * b2 - dcx * c2) / d;
    k.refs = {
        {"cx", nearest(ax + ox), snap}, {"cy", nearest(ay + oy), snap}, {"radius", root_sum({ox * ox + oy * oy})}};
    cases.push_back(std::move(k));
  }
  {
    Case k = base("triangle_orthocenter");
    const mpq_class dbx = bx - ax, dby = by - ay, dcx = cx - ax, dcy = cy - ay;
    const mpq_class kk = dbx * dcx + dby * dcy, det = (dcx - dbx) * dcy - (dcy - dby) * dcx;
    k.refs = {{"hx", nearest(ax - (dcy - dby) * kk / det), snap}, {"hy", nearest(ay + (dcx - dbx) * kk / det), snap}};
    cases.push_back(std::move(k));
  }
  {
    Case k = base("triangle_incircle");
    k.refs = {{"ix", over_root_sum({a2, b2, c2}, {ax, bx, cx}), snap},
              {"iy", over_root_sum({a2, b2, c2}, {ay, by, cy}), snap},
              {"radius", over_root_sum({a2, b2, c2}, {}, abs(twice))}};
    cases.push_back(std::move(k));
  }
  {
    Case k = base("triangle_coordinates");
    const mpq_class four_k = 2 * abs(twice);
    k.refs = {{"area", nearest(abs(twice) / 2)},
              {"perimeter", root_sum({a2, b2, c2})},
              {"gx", nearest((ax + bx + cx) / 3)},
              {"gy", nearest((ay + by + cy) / 3)},
              {"angle_A", degrees_of(four_k, b2 + c2 - a2)},
              {"angle_B", degrees_of(four_k, a2 + c2 - b2)},
              {"angle_C", degrees_of(four_k, a2 + b2 - c2)}};
    cases.push_back(std::move(k));
  }
  {
    Case k = base("barycentric_coordinates");
    k.inputs.emplace("px", BoundValue{px});
    k.inputs.emplace("py", BoundValue{py});
    k.check_inputs = dict_of({{"px", num(px)}, {"py", num(py)}, {"points", py_list_from_floats(v)}});
    const mpq_class qx = dec(px), qy = dec(py);
    const auto cross = [](const mpq_class& ox, const mpq_class& oy, const mpq_class& ux, const mpq_class& uy,
                          const mpq_class& wx, const mpq_class& wy) {
      return mpq_class((ux - ox) * (wy - oy) - (uy - oy) * (wx - ox));
    };
    k.refs = {{"l1", nearest(cross(qx, qy, bx, by, cx, cy) / twice)},
              {"l2", nearest(cross(ax, ay, qx, qy, cx, cy) / twice)},
              {"l3", nearest(cross(ax, ay, bx, by, qx, qy) / twice)}};
    k.check = check_barycentric_coordinates;
    cases.push_back(std::move(k));
  }
  return cases;
}

bool collinear(const std::vector<double>& v) {
  return (dec(v[2]) - dec(v[0])) * (dec(v[5]) - dec(v[1])) == (dec(v[3]) - dec(v[1])) * (dec(v[4]) - dec(v[0]));
}

TEST(LostDigits, NearlyCollinearTrianglesShowTheirExactWeightsAndCentres) {
  const std::uint64_t seed = test::test_seed(71302);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> t(0.1, 0.9), w(-1.0, 2.0), lift(-14.0, -5.0);
  int weights = 0, figures = 0;
  for (int i = 0; i < 60; ++i) {
    const double ax = decimal(rng, 100, 3), ay = decimal(rng, 100, 3), bx = decimal(rng, 100, 3),
                 by = decimal(rng, 100, 3);
    const double s = t(rng), h = std::pow(10.0, lift(rng));
    // C near the segment AB, lifted by h of its length.
    const double cx = ax + s * (bx - ax) - h * (by - ay), cy = ay + s * (by - ay) + h * (bx - ax);
    const std::vector<double> v{ax, ay, bx, by, cx, cy};
    if (collinear(v)) continue;
    ++figures;
    const double l2 = w(rng), l3 = w(rng);
    const double px = (1 - l2 - l3) * ax + l2 * bx + l3 * cx, py = (1 - l2 - l3) * ay + l2 * by + l3 * cy;
    for (const Case& c : triangle_cases(v, px, py)) {
      const bool shown = run_case(c);
      if (c.key == "barycentric_coordinates") weights += shown;
    }
  }
  // The weights exist in floats whenever the triangle is not collinear.
  EXPECT_EQ(weights, figures);
}

TEST(LostDigits, TrianglesOfMixedMagnitudesShowTheirExactMeasures) {
  const std::uint64_t seed = test::test_seed(71303);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  int shown = 0, figures = 0;
  for (int i = 0; i < 60; ++i) {
    std::vector<double> v;
    for (int k = 0; k < 6; ++k) v.push_back(magnitude(rng, -12, 12));
    if (collinear(v)) continue;
    ++figures;
    for (const Case& c : triangle_cases(v, magnitude(rng, -6, 6), magnitude(rng, -6, 6))) {
      const bool answered = run_case(c);
      if (c.key == "triangle_coordinates" || c.key == "barycentric_coordinates") shown += answered;
    }
  }
  // The measures and the weights of these triangles are floats; none is
  // refused.
  EXPECT_EQ(shown, 2 * figures);
}

// ---- a path far from the origin ----

TEST(LostDigits, SmallStepsFarFromTheOriginShowTheExactLength) {
  const std::uint64_t seed = test::test_seed(71304);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> exponent(6, 15), count(2, 8), step(-999, 999);
  int shown = 0;
  for (int i = 0; i < 40; ++i) {
    // Points 0.001 apart on a grid around (o, -o / 3).
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(exponent(rng)));
    const mpq_class o(power);
    std::vector<double> v;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
      v.push_back(nearest(o + mpq_class(step(rng), 1000)));
      v.push_back(nearest(-o / 3 + mpq_class(step(rng), 1000)));
    }
    Case c;
    c.key = "polyline_length";
    c.inputs.emplace("points", BoundValue{v});
    c.check_inputs = dict_of({{"points", py_list_from_floats(v)}});
    c.text = text_of(v);
    std::vector<mpq_class> squares;
    for (int k = 0; k + 1 < n; ++k) {
      const mpq_class dx = dec(v[2 * k + 2]) - dec(v[2 * k]), dy = dec(v[2 * k + 3]) - dec(v[2 * k + 1]);
      squares.push_back(dx * dx + dy * dy);
    }
    c.refs = {{"length", root_sum(squares)}};
    c.exact_outputs = {{"segments", frame::integer(n - 1)}};
    c.check = run_check_polyline_length;
    shown += run_case(c);
  }
  EXPECT_EQ(shown, 40);
}

// ---- tangency decided on the decimals at either end of the range ----

TEST(LostDigits, TangentLinesWithExtremeCoefficientsTouchOnce) {
  const std::uint64_t seed = test::test_seed(71305);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  const int exponents[] = {-300, -250, -200, -120, 120, 200, 250, 290};
  std::uniform_int_distribution<int> pick(0, 7), tenths(-99, 99), radius(1, 99), side(0, 1);
  for (int i = 0; i < 40; ++i) {
    // The line 3x + 4y + c = 0 times 10^e, at distance r from the centre: it
    // touches the circle on the decimals, whatever e.
    const int e = exponents[pick(rng)];
    const int x10 = tenths(rng), y10 = tenths(rng), r10 = radius(rng);
    const int c10 = -(3 * x10 + 4 * y10) + (side(rng) ? 5 : -5) * r10;
    char a[32], b[32], cc[32];
    std::snprintf(a, sizeof a, "3e%d", e);
    std::snprintf(b, sizeof b, "4e%d", e);
    std::snprintf(cc, sizeof cc, "%de%d", c10, e - 1);
    const std::vector<std::pair<const char*, double>> named{
        {"cx", x10 / 10.0}, {"cy", y10 / 10.0}, {"r", r10 / 10.0},
        {"a", std::strtod(a, nullptr)}, {"b", std::strtod(b, nullptr)}, {"c", std::strtod(cc, nullptr)}};
    Case k;
    k.key = "circle_line_intersection";
    k.inputs = numbers(named);
    k.text = std::string(a) + " " + b + " " + cc + " centre " + std::to_string(x10) + " " + std::to_string(y10) +
             " r " + std::to_string(r10) + " tenths";
    // The foot of the perpendicular: centre - 3 s / 25 (3, 4) for s the
    // line's value at the centre, in tenths.
    const mpq_class s(3 * x10 + 4 * y10 + c10, 10);
    k.refs = {{"x1", nearest(mpq_class(x10, 10) - 3 * s / 25)}, {"y1", nearest(mpq_class(y10, 10) - 4 * s / 25)}};
    k.exact_outputs = {{"count", frame::integer(1)}};
    SCOPED_TRACE(k.text);
    EXPECT_TRUE(run_case(k));
  }
}

}  // namespace
}  // namespace merido
