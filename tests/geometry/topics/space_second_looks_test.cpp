// The checks' second looks against values computed in MPFR at 256 bits from
// the decimals the inputs print as, over seeded inputs around the figures
// that called for them: needle triangles. Each answer is the reference to the
// 12 digits it shows, and each check refuses the reference moved by a few
// units of 1e-9: a second look that allowed more than the shown digits carry
// would take those too.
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
#include "tests/support/capability_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/stretch_support.hpp"

namespace merido {
namespace {

using capability_test::inputs_of;
using capability_test::residual_of;
using stretch_test::dict_of;
using test::Big;
using test::DecimalInput;
using test::decimal;
using test::pi;
using test::shown_digits_agree;

constexpr unsigned kSeed = 61;

double output(const ProcedureResult& r, std::size_t index) {
  const auto* computed = std::get_if<ProcedureComputed>(&r);
  if (!computed || index >= computed->outputs.size()) return std::nan("");
  return std::stod(json_write(computed->outputs[index].value));
}

PyValue f(double x) { return PyValue::from_float(x); }

// ---- needle triangles ----

TEST(SpaceSecondLooks, NeedleTrianglesAgreeWithTheExactCrossProduct) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> length(1, 999), rise(1, 999);
  for (int n = 0; n < 60; ++n) {
    // A base of up to 1e6 along (1, 1, 1), in units of 1e-3, and an apex
    // lifted off its line by 1e-3 to 1: the float sides cancel in Heron's
    // product, and the area is at least about 1.
    const std::int64_t base = length(gen) * 1000000000, lift = rise(gen);
    const DecimalInput ax = decimal(0, 0), ay = decimal(0, 0), az = decimal(0, 0);
    const DecimalInput bx = decimal(base, -3), by = decimal(base, -3), bz = decimal(base, -3);
    const DecimalInput cx = decimal(base / 2, -3), cy = decimal(base / 2, -3), cz = decimal(base / 2 + lift, -3);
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

}  // namespace
}  // namespace merido
