// The native stretches of four checks against the counted loops they stand
// for: the spheroid's Simpson sum, the ellipse's perimeter sum, the
// parabola's Gauss-Legendre panels and the tetrahedron's Cayley-Menger
// determinant. The same answers (as repr, or the error) and the same work
// steps on random and degenerate inputs of every kind the check may meet, and
// the same failing step when the work budget runs out part way, inside the
// stretch or before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/topics/curves.hpp"
#include "geometry/topics/quads_conics.hpp"
#include "geometry/topics/solids.hpp"
#include "geometry/topics/space_points.hpp"
#include "tests/support/stretch_support.hpp"

namespace merido {
namespace {

using CheckFn = PyResult (*)(PyValue, PyValue);

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

PyValue f(double x) { return PyValue::from_float(x); }
PyValue i(std::int64_t n) { return PyValue::from_int(n); }

using stretch_test::dict_of;

struct Outcome {
  std::string answer;
  std::uint64_t work = 0;
};

// One call of `check`, natively or counted, under a budget of `budget` steps
// from now (none: unlimited).
Outcome run(CheckFn check, const PyValue& inputs, const PyValue& outputs, bool native,
            std::uint64_t budget = kNoWorkBudget) {
  frame::native_stretches = native;
  const std::uint64_t before = work_count();
  if (budget != kNoWorkBudget) set_work_budget(before + budget);
  const PyResult r = check(inputs, outputs);
  Outcome out{r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()), work_count() - before};
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  frame::native_stretches = true;
  return out;
}

void expect_same(CheckFn check, const PyValue& inputs, const PyValue& outputs) {
  const std::string label = repr(inputs);
  const Outcome counted = run(check, inputs, outputs, false);
  const Outcome native = run(check, inputs, outputs, true);
  EXPECT_EQ(native.answer, counted.answer) << label;
  ASSERT_EQ(native.work, counted.work) << label;
  // Budgets that end before the stretch, inside it, at its last step and
  // just after the whole check.
  for (const double part : {0.0, 0.002, 0.5, 0.999}) {
    const auto budget = static_cast<std::uint64_t>(part * static_cast<double>(counted.work));
    for (const std::uint64_t b : {budget, budget + 1}) {
      const Outcome c = run(check, inputs, outputs, false, b);
      const Outcome n = run(check, inputs, outputs, true, b);
      EXPECT_EQ(n.answer, c.answer) << label << " budget " << b;
      EXPECT_EQ(n.work, c.work) << label << " budget " << b;
    }
  }
  for (const std::uint64_t b : {counted.work - 1, counted.work}) {
    EXPECT_EQ(run(check, inputs, outputs, true, b).answer, run(check, inputs, outputs, false, b).answer)
        << label << " budget " << b;
  }
}

// The outputs of a solve as its check reads them, or `fallback` when the solve
// refuses (the check is then given inputs no request would reach it with).
PyValue outputs_or(const PyResult& solved, const PyValue& fallback) {
  return solved.is_error() ? fallback : solved.value();
}

// Pairs of semi-axes: random ones over six decades, the example and its
// mirror, equal ones, ints (small, beyond 2^53, and a bool, which the native
// path leaves alone), a Fraction, squares that underflow, overflow or reach
// the edges of the fast square, and values no request passes (zero,
// negative, NaN, infinite).
std::vector<std::pair<PyValue, PyValue>> axis_pairs(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> decades(-3.0, 3.0);
  std::vector<std::pair<PyValue, PyValue>> pairs;
  for (int k = 0; k < 8; ++k) pairs.emplace_back(f(std::pow(10.0, decades(rng))), f(std::pow(10.0, decades(rng))));
  const std::pair<PyValue, PyValue> fixed[] = {
      {f(1.0), f(2.0)},          {f(5.0), f(3.0)},
      {f(2.5), f(2.5)},          {i(1), i(2)},
      {i(3), f(0.5)},            {i((std::int64_t{1} << 60) + 1), f(1.0)},
      {PyValue::from_bool(true), f(2.0)},  {py_fraction_new(mpq_class(1, 3)), f(2.0)},
      {f(1e-200), f(1e-200)},    {f(1e-170), f(3.0)},
      {f(1e160), f(1.0)},        {f(3e153), f(1.0)},
      {f(0x1p400), f(0x1p-400)}, {f(0.0), f(1.0)},
      {f(-1.0), f(2.0)},         {f(kNan), f(1.0)},
      {f(1.0), f(kInf)},
  };
  pairs.insert(pairs.end(), std::begin(fixed), std::end(fixed));
  return pairs;
}

TEST(CheckStretches, SpheroidSimpsonSumAsTheCountedLoop) {
  const std::uint64_t seed = 20261224;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const PyValue fallback = dict_of({{"surface_area", f(1.0)}, {"volume", f(1.0)}});
  for (const auto& [a, c] : axis_pairs(seed)) {
    const PyValue inputs = dict_of({{"a", a}, {"c", c}});
    expect_same(check_spheroid_measures, inputs, outputs_or(spheroid_measures(a, c), fallback));
  }
  // Both kinds of answer are among them: the worked example's residual, on
  // the order of rounding, and a square that overflows (which this check
  // scores as a complete mismatch).
  const PyValue example = dict_of({{"a", f(1.0)}, {"c", f(2.0)}});
  EXPECT_LT(std::stod(run(check_spheroid_measures, example, spheroid_measures(f(1.0), f(2.0)).value(), true).answer),
            1e-13);
  EXPECT_EQ(run(check_spheroid_measures, dict_of({{"a", f(1e160)}, {"c", f(1.0)}}), fallback, true).answer,
            "1.0");
}

TEST(CheckStretches, EllipsePerimeterSumAsTheCountedLoop) {
  const std::uint64_t seed = 20261225;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const PyValue fallback = dict_of({{"perimeter", f(1.0)}, {"area", f(1.0)}});
  for (const auto& [a, b] : axis_pairs(seed)) {
    const PyValue inputs = dict_of({{"a", a}, {"b", b}});
    expect_same(check_ellipse_perimeter, inputs, outputs_or(ellipse_perimeter(a, b), fallback));
  }
  const PyValue example = dict_of({{"a", f(5.0)}, {"b", f(3.0)}});
  EXPECT_LT(std::stod(run(check_ellipse_perimeter, example, ellipse_perimeter(f(5.0), f(3.0)).value(), true).answer),
            1e-13);
  // A square that overflows in the turn's rule: the second look takes the
  // semi-axes scaled by a power of two and scores the stand-in outputs as a
  // complete mismatch.
  EXPECT_EQ(run(check_ellipse_perimeter, dict_of({{"a", f(1e160)}, {"b", f(1.0)}}), fallback, true).answer,
            "1.0");
}

TEST(CheckStretches, ParabolaPanelsAsTheCountedLoop) {
  const std::uint64_t seed = 20261226;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  struct Row {
    PyValue a, b, x0, x1;
  };
  std::vector<Row> rows;
  for (int k = 0; k < 6; ++k) rows.push_back({f(unit(rng) * 5), f(unit(rng) * 5), f(unit(rng) * 3), f(unit(rng) * 3)});
  const std::int64_t two_52 = std::int64_t{1} << 52;
  const Row fixed[] = {
      {i(1), i(0), i(0), i(1)},                    // the worked example, in ints
      {f(1.0), f(0.0), f(1.0), f(0.0)},            // the ends the other way round
      {i(two_52), f(1.0), f(0.0), f(1e-10)},       // 2 a exact in a double
      {i(two_52 + 1), f(1.0), f(0.0), f(1e-10)},   // beyond it: the counted loop alone
      {f(-0.25), i(3), i(-2), f(4.5)},
      {f(0.0), f(2.0), f(0.0), f(1.0)},            // a straight line
      {f(2.0), f(0.0), f(0.5), f(0.5)},            // an empty interval
      {f(1e-300), f(1e-300), f(0.0), f(1e-300)},   // squares that underflow
      {f(1e200), f(0.0), f(0.0), f(1.0)},          // squares that overflow
      {PyValue::from_bool(true), f(0.0), f(0.0), f(1.0)},
      {f(kNan), f(0.0), f(0.0), f(1.0)},
      {f(1.0), f(0.0), f(0.0), f(kInf)},
  };
  rows.insert(rows.end(), std::begin(fixed), std::end(fixed));
  const PyValue fallback = dict_of({{"length", f(1.0)}});
  for (const Row& row : rows) {
    const PyValue inputs = dict_of({{"a", row.a}, {"b", row.b}, {"x0", row.x0}, {"x1", row.x1}, {"c", f(0.0)}});
    expect_same(check_parabola_arc_length, inputs,
                outputs_or(parabola_arc_length(row.a, row.b, row.x0, row.x1, f(0.0)), fallback));
  }
  const PyValue example = dict_of({{"a", i(1)}, {"b", i(0)}, {"x0", i(0)}, {"x1", i(1)}, {"c", f(0.0)}});
  EXPECT_LT(std::stod(run(check_parabola_arc_length, example,
                          parabola_arc_length(i(1), i(0), i(0), i(1), f(0.0)).value(), true)
                          .answer),
            1e-13);
}

// Four points: random ones, the worked example, a regular tetrahedron, two
// and four equal points (zero distances, whose cofactors are skipped),
// coplanar and nearly coplanar ones, and coordinates whose squared distances
// are tiny, huge or overflow.
TEST(CheckStretches, TetrahedronDeterminantAsTheCountedRecursion) {
  const std::uint64_t seed = 20261227;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-10.0, 10.0);
  std::vector<std::vector<double>> sets;
  for (int k = 0; k < 6; ++k) {
    std::vector<double> v;
    for (int j = 0; j < 12; ++j) v.push_back(unit(rng));
    sets.push_back(v);
  }
  const double r = 1 / std::sqrt(2.0);
  const std::vector<std::vector<double>> fixed = {
      {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
      {1, 0, -r, -1, 0, -r, 0, 1, r, 0, -1, r},
      {1, 2, 3, 1, 2, 3, 0, 1, 0, 0, 0, 1},
      {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3},
      {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
      {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1e-12},
      {0, 0, 0, 1e-200, 0, 0, 0, 1e-200, 0, 0, 0, 1e-200},
      {0, 0, 0, 1e100, 0, 0, 0, 1e100, 0, 0, 0, 1e100},
      {0, 0, 0, 1e160, 0, 0, 0, 1, 0, 0, 0, 1},
  };
  sets.insert(sets.end(), fixed.begin(), fixed.end());
  const PyValue fallback = dict_of({{"volume", f(1.0)}, {"surface_area", f(1.0)}});
  for (const std::vector<double>& coords : sets) {
    const PyValue points = py_list_from_floats(coords);
    expect_same(check_tetrahedron_measures, dict_of({{"points", points}}),
                outputs_or(tetrahedron_measures(points), fallback));
  }
  const PyValue example = py_list_from_floats(fixed[0]);
  EXPECT_LT(std::stod(run(check_tetrahedron_measures, dict_of({{"points", example}}),
                          tetrahedron_measures(example).value(), true)
                          .answer),
            1e-13);
}

}  // namespace
}  // namespace merido
