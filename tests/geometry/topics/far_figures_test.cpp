// Small polygons far from the origin, against references
// computed here at 256 bits (GMP rationals, MPFR for roots and angles) on the
// decimals as written: seeded figures of sizes 1 to 1e-6 moved by 1e4 to
// 1e12, with positive, negative and mixed offsets. For each capability:
// - the answer, when the check passes it, shows every value to its last
//   digit (within one unit of the 12th significant digit);
// - the check runner (the check and the judgement of the shown digits)
//   passes the reference rounded to 12 digits;
// - it refuses the reference with one value moved by three units of its
//   12th digit, which an allowance wider than the shown digits lets through.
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
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/py.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/model/dispatch.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/seed_support.hpp"

namespace merido {
namespace {

using frame::num;

using test::degrees_of;
using test::nearest;
using test::root_sum;
using test::unit_of;

// Whether a shown value agrees with the reference to its 12th digit.
bool agrees(double shown, double ref) {
  if (ref == 0.0 || shown == 0.0) return shown == ref;
  return std::fabs(shown - ref) <= 1.0001 * unit_of(shown);
}

// ---- figures ----

using Point = std::pair<double, double>;

struct ExactPoint {
  mpq_class x, y;
};

std::vector<ExactPoint> exact(const std::vector<Point>& pts) {
  std::vector<ExactPoint> out;
  for (const Point& p : pts) out.push_back({test::decimal_rational(p.first), test::decimal_rational(p.second)});
  return out;
}

mpq_class twice_area(const std::vector<ExactPoint>& p) {
  mpq_class s = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const ExactPoint &a = p[k], &b = p[(k + 1) % p.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return s;
}

mpq_class squared(const ExactPoint& a, const ExactPoint& b) {
  const mpq_class dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// A figure of small decimals (3 places), scaled by `scale` and moved by
// (ox, oy), each coordinate the double nearest the exact decimal.
std::vector<Point> placed(const std::vector<std::pair<mpq_class, mpq_class>>& shape, const mpq_class& scale,
                          const mpq_class& ox, const mpq_class& oy) {
  std::vector<Point> out;
  for (const auto& [x, y] : shape) out.emplace_back(nearest(ox + scale * x), nearest(oy + scale * y));
  return out;
}

mpq_class decimal_between(std::mt19937_64& rng, int lo, int hi) {
  std::uniform_int_distribution<int> pick(lo * 1000, hi * 1000);
  return mpq_class(pick(rng), 1000);
}

mpq_class power_of_ten(int e) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(e)));
  return e >= 0 ? mpq_class(p) : mpq_class(1, 1) / mpq_class(p);
}

// A random placement: a scale of 1, 1e-3 or 1e-6 and offsets of 1e4 to 1e12,
// each positive, negative or (for one of the two) zero.
struct Placement {
  mpq_class scale, ox, oy;
  std::string text;
};

Placement placement(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> scale_pick(0, 2), exponent(2, 6), sign(0, 5);
  const int s = -3 * scale_pick(rng);
  const int e = 2 * exponent(rng);
  const auto offset = [&](int pick) {
    if (pick == 0) return mpq_class(0);
    return pick % 2 == 0 ? power_of_ten(e) : mpq_class(-power_of_ten(e));
  };
  const int px = sign(rng), py = sign(rng);
  // One offset at least is nonzero.
  const mpq_class ox = offset(px), oy = offset(px == 0 && py == 0 ? 1 : py);
  const std::string text = "scale 1e" + std::to_string(s) + " offset (" + ox.get_str() + ", " + oy.get_str() + ")";
  return {power_of_ten(s), ox, oy, text};
}

// ---- capabilities: the request, the exact values, the check ----

struct Reference {
  std::string name;
  double value;
};

struct Case {
  std::string key;
  ProcedureInputs inputs;
  std::vector<Reference> refs;  // angles as "angles[k]"
  std::vector<std::pair<std::string, PyValue>> exact_texts;  // outputs compared as they are
};

std::vector<double> flat(const std::vector<Point>& pts) {
  std::vector<double> v;
  for (const Point& p : pts) {
    v.push_back(p.first);
    v.push_back(p.second);
  }
  return v;
}

Case base_case(std::string key, const std::vector<Point>& pts) {
  Case c;
  c.key = std::move(key);
  c.inputs.emplace("points", BoundValue{flat(pts)});
  return c;
}

std::vector<Case> polygon_cases(const std::vector<Point>& pts) {
  const std::vector<ExactPoint> p = exact(pts);
  const std::size_t n = p.size();
  const mpq_class s2 = twice_area(p);
  std::vector<Case> cases;
  {
    Case c = base_case("polygon_area", pts);
    std::vector<mpq_class> edges;
    for (std::size_t k = 0; k < n; ++k) edges.push_back(squared(p[k], p[(k + 1) % n]));
    c.refs = {{"area", nearest(abs(s2) / 2)}, {"perimeter", root_sum(edges)}};
    c.exact_texts = {{"orientation", frame::text(s2 > 0 ? "counterclockwise" : "clockwise")}};
    cases.push_back(std::move(c));
  }
  {
    Case c = base_case("polygon_centroid", pts);
    mpq_class sx = 0, sy = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const ExactPoint &a = p[k], &b = p[(k + 1) % n];
      const mpq_class w = a.x * b.y - b.x * a.y;
      sx += (a.x + b.x) * w;
      sy += (a.y + b.y) * w;
    }
    c.refs = {{"cx", nearest(sx / (3 * s2))}, {"cy", nearest(sy / (3 * s2))}};
    cases.push_back(std::move(c));
  }
  {
    Case c = base_case("polygon_interior_angles", pts);
    const int s = s2 > 0 ? 1 : -1;
    std::int64_t reflex = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const ExactPoint &a = p[(k + n - 1) % n], &b = p[k], &d = p[(k + 1) % n];
      const mpq_class ux = b.x - a.x, uy = b.y - a.y, vx = d.x - b.x, vy = d.y - b.y;
      const double angle = 180.0 - degrees_of(s * (ux * vy - uy * vx), ux * vx + uy * vy);
      if (angle > 180.0) ++reflex;
      c.refs.push_back({"angles[" + std::to_string(k) + "]", angle});
    }
    c.refs.push_back({"angle_sum", (static_cast<double>(n) - 2.0) * 180.0});
    c.exact_texts = {{"reflex_vertices", frame::integer(reflex)}};
    cases.push_back(std::move(c));
  }
  return cases;
}

// ---- running a case ----

// The shown value of a reference's name in a computed answer.
double shown_value(const ProcedureComputed& answer, const std::string& name) {
  const std::size_t bracket = name.find('[');
  const std::string base = name.substr(0, bracket);
  for (const ProcedureOutput& out : answer.outputs) {
    if (out.name != base) continue;
    const JsonValue& v = bracket == std::string::npos ? out.value
                                                      : out.value.as_array()[std::stoul(name.substr(bracket + 1))];
    return std::strtod(v.number_text().c_str(), nullptr);
  }
  ADD_FAILURE() << "no output " << name;
  return std::nan("");
}

// The check's outputs: every reference rounded to 12 digits, the one named
// `moved` three units of its 12th digit nearer to zero, and the texts as
// they are.
PyValue outputs_of(const Case& c, const std::string& moved) {
  std::vector<std::pair<std::string, PyValue>> pairs;
  std::vector<PyValue> angles;
  for (const Reference& r : c.refs) {
    double v = rounded_to_12_digits(r.value);
    // Towards zero, so that the moved value keeps the unit it moved by.
    if (r.name == moved) v -= std::copysign(3.0 * unit_of(v), v);
    if (r.name.rfind("angles[", 0) == 0) {
      angles.push_back(num(v));
    } else {
      pairs.emplace_back(r.name, num(v));
    }
  }
  if (!angles.empty()) pairs.emplace_back("angles", py_list_new(std::move(angles)));
  for (const auto& t : c.exact_texts) pairs.emplace_back(t.first, t.second);
  std::vector<PyPair> items;
  for (auto& [k, v] : pairs) items.emplace_back(frame::text(k), v);
  return py_dict_new(std::move(items));
}

// The check runner's residual of these outputs.
double judged(const Case& c, const std::string& moved) {
  return capability_test::judged_residual(c.key, c.inputs, outputs_of(c, moved));
}

// Runs every claim of the header on one case; counts the answers shown.
void run_case(const Case& c, int& shown) {
  SCOPED_TRACE(c.key);
  const ProcedureResult answer = dispatch_capability(c.key, c.inputs);
  if (const auto* computed = std::get_if<ProcedureComputed>(&answer); computed && computed->residual <= 1e-9) {
    ++shown;
    for (const Reference& r : c.refs) {
      const double v = shown_value(*computed, r.name);
      EXPECT_TRUE(agrees(v, r.value)) << r.name << " shown " << v << " exact " << r.value;
    }
  }
  EXPECT_LE(judged(c, ""), 1e-9) << "the exact values rounded";
  for (const Reference& r : c.refs) {
    // The angle sum is (n - 2) 180 whatever the figure; a zero cannot move by
    // units of its 12th digit.
    if (r.name == "angle_sum" || r.value == 0.0) continue;
    EXPECT_GT(judged(c, r.name), 1e-9) << r.name << " moved";
  }
}

TEST(FarFigures, PolygonsShowTheExactMeasuresOfTheirDecimals) {
  const std::uint64_t seed = test::test_seed(61101);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  int shown = 0, figures = 0;
  for (int i = 0; i < 60; ++i) {
    // A convex quadrilateral of radius 1 to 5 around the origin, or an
    // L-shaped hexagon with one reflex vertex.
    std::vector<std::pair<mpq_class, mpq_class>> shape;
    if (i % 3 == 2) {
      const mpq_class w = decimal_between(rng, 2, 5), h = decimal_between(rng, 2, 5);
      const mpq_class t = decimal_between(rng, 0, 1) / 2 + mpq_class(1, 4);
      shape = {{0, 0}, {w, 0}, {w, t}, {t, t}, {t, h}, {0, h}};
    } else {
      shape = {{decimal_between(rng, 1, 5), decimal_between(rng, -1, 1)},
               {decimal_between(rng, -1, 1), decimal_between(rng, 1, 5)},
               {-decimal_between(rng, 1, 5), decimal_between(rng, -1, 1)},
               {decimal_between(rng, -1, 1), -decimal_between(rng, 1, 5)}};
    }
    const Placement at = placement(rng);
    const std::vector<Point> pts = placed(shape, at.scale, at.ox, at.oy);
    std::string text;
    for (const Point& p : pts) text += std::to_string(p.first) + " " + std::to_string(p.second) + ", ";
    SCOPED_TRACE(at.text + ": " + text);
    // Vertices that the floats merge, or a polygon whose decimals are no
    // longer simple, are the validator's to refuse.
    const std::vector<ExactPoint> p = exact(pts);
    if (twice_area(p) == 0) continue;
    bool merged = false;
    for (std::size_t a = 0; a < pts.size(); ++a) {
      for (std::size_t b = a + 1; b < pts.size(); ++b) merged = merged || pts[a] == pts[b];
    }
    if (merged) continue;
    ++figures;
    for (const Case& c : polygon_cases(pts)) run_case(c, shown);
  }
  // Every figure is answered, its three answers shown: a float shoelace sum
  // that cancels to zero far out is no reason to call a polygon flat.
  EXPECT_EQ(shown, 3 * figures);
}

}  // namespace
}  // namespace merido
