// The native stretches of two checks against the counted loops they stand
// for: the ellipse's perimeter sum and the tetrahedron's Cayley-Menger
// determinant (the spheroid's and the parabola's are beside their topics'
// tests). The same answers (as repr, or the error) and the same work steps
// on random and degenerate inputs of every kind the check may meet, and
// the same failing step when the work budget runs out part way, inside the
// stretch or before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/topics/quads_conics.hpp"
#include "geometry/topics/space_points.hpp"
#include "tests/support/stretch_support.hpp"

namespace merido {
namespace {

PyValue f(double x) { return PyValue::from_float(x); }

using stretch_test::dict_of;
using stretch_test::outputs_or;
using stretch_test::check_outcome;
using stretch_test::expect_same_check;
using stretch_test::semi_axis_pairs;

TEST(CheckStretches, EllipsePerimeterSumAsTheCountedLoop) {
  const std::uint64_t seed = 20261225;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const PyValue fallback = dict_of({{"perimeter", f(1.0)}, {"area", f(1.0)}});
  for (const auto& [a, b] : semi_axis_pairs(seed)) {
    const PyValue inputs = dict_of({{"a", a}, {"b", b}});
    expect_same_check(check_ellipse_perimeter, inputs, outputs_or(ellipse_perimeter(a, b), fallback));
  }
  const PyValue example = dict_of({{"a", f(5.0)}, {"b", f(3.0)}});
  const PyValue example_outputs = ellipse_perimeter(f(5.0), f(3.0)).value();
  EXPECT_LT(std::stod(check_outcome(check_ellipse_perimeter, example, example_outputs, true).answer), 1e-13);
  // A square that overflows in the turn's rule: the second look takes the
  // semi-axes scaled by a power of two and scores the stand-in outputs as a
  // complete mismatch.
  EXPECT_EQ(check_outcome(check_ellipse_perimeter, dict_of({{"a", f(1e160)}, {"b", f(1.0)}}), fallback, true).answer,
            "1.0");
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
    expect_same_check(check_tetrahedron_measures, dict_of({{"points", points}}),
                outputs_or(tetrahedron_measures(points), fallback));
  }
  const PyValue example = py_list_from_floats(fixed[0]);
  EXPECT_LT(std::stod(check_outcome(check_tetrahedron_measures, dict_of({{"points", example}}),
                          tetrahedron_measures(example).value(), true)
                          .answer),
            1e-13);
}

}  // namespace
}  // namespace merido
