#include "geometry/topics/solids.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/model/dispatch.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/shown_support.hpp"
#include "tests/support/stretch_support.hpp"

namespace merido {
namespace {

using capability_test::expect_relation_decides;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Inputs as the engine binds them: numbers as floats, `n` as an int, `solid` as text.
struct In {
  const char* name;
  BoundValue value;
  In(const char* n, double x) : name(n), value{x} {}
  In(const char* n, int x) : name(n), value{static_cast<std::int64_t>(x)} {}
  In(const char* n, const char* t) : name(n), value{std::string(t)} {}
};

ProcedureInputs inputs_of(std::initializer_list<In> values) {
  ProcedureInputs inputs;
  for (const In& in : values) inputs.emplace(in.name, in.value);
  return inputs;
}

using capability_test::outputs_text;
using capability_test::residual_of;
using capability_test::show;

PyValue f(double x) { return PyValue::from_float(x); }
PyValue s(std::string_view t) { return py_str_new(t); }

using stretch_test::dict_of;
using stretch_test::outputs_or;
// One call of a check natively or counted, and the comparison of the two.
using stretch_test::check_outcome;
using stretch_test::expect_same_check;

// ---- worked examples and documented cases ----

struct ValueRow {
  std::string_view key;
  ProcedureInputs inputs;
  std::string outputs;  // the rounded outputs, in the solve's order
  double max_residual;  // the check's answer stays at or below this
};

// Every row's outputs are the figures the capabilities document; the
// residual bounds are a little above the documented orders of magnitude.
TEST(Solids, DocumentedOutputsAndResiduals) {
  const ValueRow rows[] = {
      // Both 36 pi; the surface is checked as 3 V / r from the rounded volume.
      {"sphere_measures", inputs_of({{"radius", 3.0}}), "volume=113.097335529 surface_area=113.097335529", 3e-12},
      {"sphere_measures", inputs_of({{"radius", 5.0}}), "volume=523.598775598 surface_area=314.159265359", 4e-12},
      {"sphere_measures", inputs_of({{"radius", 5.5}}), "volume=696.909970321 surface_area=380.132711084", 4e-12},
      {"spherical_cap", inputs_of({{"radius", 5.0}, {"height", 2.0}}),
       "volume=54.4542726622 cap_area=62.8318530718 base_radius=4.0", 1e-12},
      // The height equal to the diameter is the whole sphere.
      {"spherical_cap", inputs_of({{"radius", 5.0}, {"height", 10.0}}),
       "volume=523.598775598 cap_area=314.159265359 base_radius=0.0", 4e-12},
      {"spherical_cap", inputs_of({{"radius", 5.0}, {"height", 3.0}}),
       "volume=113.097335529 cap_area=94.2477796077 base_radius=4.58257569496", 4e-12},
      // Both 40 pi^2.
      {"torus_measures", inputs_of({{"major", 5.0}, {"minor", 2.0}}),
       "volume=394.784176044 surface_area=394.784176044", 2e-12},
      {"torus_measures", inputs_of({{"major", 3.0}, {"minor", 1.0}}),
       "volume=59.2176264065 surface_area=118.435252813", 2e-12},
      {"cylinder_measures", inputs_of({{"radius", 3.0}, {"height", 5.0}}),
       "volume=141.371669412 lateral_area=94.2477796077 total_area=150.796447372", 4e-12},
      {"cylinder_measures", inputs_of({{"radius", 5.0}, {"height", 20.0}}),
       "volume=1570.79632679 lateral_area=628.318530718 total_area=785.398163397", 4e-12},
      {"cylinder_measures", inputs_of({{"radius", 5.5}, {"height", 20.0}}),
       "volume=1900.66355542 lateral_area=691.15038379 total_area=881.216739332", 4e-12},
      // Pythagorean pairs give exact slant heights.
      {"cone_measures", inputs_of({{"radius", 3.0}, {"height", 4.0}}),
       "volume=37.6991118431 slant_height=5.0 lateral_area=47.1238898038 total_area=75.3982236862", 4e-12},
      {"cone_measures", inputs_of({{"radius", 5.0}, {"height", 12.0}}),
       "volume=314.159265359 slant_height=13.0 lateral_area=204.203522483 total_area=282.743338823", 4e-12},
      {"cone_measures", inputs_of({{"radius", 4.0}, {"height", 4.0}}),
       "volume=67.0206432766 slant_height=5.65685424949 lateral_area=71.0861270105 total_area=121.351609468", 4e-12},
      // Swapped radii give the same frustum.
      {"frustum_measures", inputs_of({{"r1", 6.0}, {"r2", 3.0}, {"height", 4.0}}),
       "volume=263.893782902 slant_height=5.0 lateral_area=141.371669412 total_area=282.743338823", 4e-12},
      {"frustum_measures", inputs_of({{"r1", 3.0}, {"r2", 6.0}, {"height", 4.0}}),
       "volume=263.893782902 slant_height=5.0 lateral_area=141.371669412 total_area=282.743338823", 4e-12},
      {"frustum_measures", inputs_of({{"r1", 6.0}, {"r2", 4.0}, {"height", 4.0}}),
       "volume=318.348055564 slant_height=4.472135955 lateral_area=140.496294621 total_area=303.859112607", 4e-12},
      {"frustum_measures", inputs_of({{"r1", 4.0}, {"r2", 6.0}, {"height", 4.0}}),
       "volume=318.348055564 slant_height=4.472135955 lateral_area=140.496294621 total_area=303.859112607", 4e-12},
      // Equal radii: the cylinder of radius 2 and height 5.
      {"frustum_measures", inputs_of({{"r1", 2.0}, {"r2", 2.0}, {"height", 5.0}}),
       "volume=62.8318530718 slant_height=5.0 lateral_area=62.8318530718 total_area=87.9645943005", 4e-12},
      {"cylinder_measures", inputs_of({{"radius", 2.0}, {"height", 5.0}}),
       "volume=62.8318530718 lateral_area=62.8318530718 total_area=87.9645943005", 4e-12},
      // Tiny sizes compare absolutely below 1.
      {"cone_measures", inputs_of({{"radius", 1e-6}, {"height", 1e-6}}),
       "volume=1.0471975512e-18 slant_height=1.41421356237e-6 lateral_area=4.44288293816e-12 "
       "total_area=7.58447559175e-12",
       1e-20},
      {"spheroid_measures", inputs_of({{"a", 2.0}, {"c", 2.0}}),
       "surface_area=50.2654824574 volume=33.5103216383 shape=\"sphere\"", 1e-11},
      {"spheroid_measures", inputs_of({{"a", 1.0}, {"c", 2.0}}),
       "surface_area=21.4784353279 volume=8.37758040957 shape=\"prolate\"", 1e-11},
      {"spheroid_measures", inputs_of({{"a", 2.0}, {"c", 1.0}}),
       "surface_area=34.6875308134 volume=16.7551608191 shape=\"oblate\"", 1e-11},
      {"spheroid_measures", inputs_of({{"a", 6378.0}, {"c", 6357.0}}),
       "surface_area=510064226.305 volume=1083202991020.0 shape=\"oblate\"", 1e-11},
      // One unit in the last place either way: the shape changes, the
      // rounded measures are the sphere's.
      {"spheroid_measures", inputs_of({{"a", 1.0}, {"c", std::nextafter(1.0, 0.0)}}),
       "surface_area=12.5663706144 volume=4.18879020479 shape=\"oblate\"", 1e-11},
      {"spheroid_measures", inputs_of({{"a", 1.0}, {"c", std::nextafter(1.0, 2.0)}}),
       "surface_area=12.5663706144 volume=4.18879020479 shape=\"prolate\"", 1e-11},
      {"spheroid_measures", inputs_of({{"a", 1.0}, {"c", 0.01}}),
       "surface_area=6.28651448892 volume=0.0418879020479 shape=\"oblate\"", 1e-10},
      {"spheroid_measures", inputs_of({{"a", 1.0}, {"c", 1e-8}}),
       "surface_area=6.28318530718 volume=4.18879020479e-8 shape=\"oblate\"", 1e-10},
      // Slender: asin(e) of e = sqrt(1 - q^2) near 1 lost the 9th digit
      // (9.86960437029e-8); acos(q) is the same angle, and keeps them all
      // (pi^2 a c + 2 pi a^2 (1 - ...) at 50 digits: 9.869604401089e-8).
      {"spheroid_measures", inputs_of({{"a", 1e-8}, {"c", 1.0}}),
       "surface_area=9.86960440109e-8 volume=4.18879020479e-16 shape=\"prolate\"", 1e-10},
      // c / a below 2^-27 makes e exactly 1.0, where atanh has no value: the
      // term (1 - e^2) / e atanh(e) is q^2 (log 2 - log q) for q = c / a.
      {"spheroid_measures", inputs_of({{"a", 1.0}, {"c", 1e-9}}),
       "surface_area=6.28318530718 volume=4.18879020479e-9 shape=\"oblate\"", 1e-12},
      {"cuboid_measures", inputs_of({{"length", 3.0}, {"width", 4.0}, {"height", 12.0}}),
       "volume=144.0 surface_area=192.0 space_diagonal=13.0", 0.0},
      // 8.66025403784 squared against 75.
      {"cuboid_measures", inputs_of({{"length", 5.0}, {"width", 5.0}, {"height", 5.0}}),
       "volume=125.0 surface_area=150.0 space_diagonal=8.66025403784", 1.5e-12},
      // The volume and the surface are below the smallest float; the
      // diagonal, on the sides scaled by a power of two, is not.
      {"cuboid_measures", inputs_of({{"length", 1e-300}, {"width", 1e-300}, {"height", 1e-300}}),
       "volume=0.0 surface_area=0.0 space_diagonal=1.73205080757e-300", 0.0},
      {"pyramid_measures", inputs_of({{"length", 6.0}, {"width", 6.0}, {"height", 4.0}}),
       "volume=48.0 lateral_area=60.0 total_area=96.0", 0.0},
      // The base is added before rounding: 174.84919885886495 + 48.
      {"pyramid_measures", inputs_of({{"length", 6.0}, {"width", 8.0}, {"height", 12.0}}),
       "volume=192.0 lateral_area=174.849198859 total_area=222.849198859", 1e-12},
      {"pyramid_measures", inputs_of({{"length", 1.0}, {"width", 1.0}, {"height", 1.0}}),
       "volume=0.333333333333 lateral_area=2.2360679775 total_area=3.2360679775", 1e-12},
      {"pyramid_measures", inputs_of({{"length", 1e-300}, {"width", 1e-300}, {"height", 1e-300}}),
       "volume=0.0 lateral_area=0.0 total_area=0.0", 0.0},
      {"regular_prism", inputs_of({{"n", 6}, {"side", 2.0}, {"height", 10.0}}),
       "volume=103.923048454 lateral_area=120.0 total_area=140.784609691 base_area=10.3923048454", 4e-12},
      {"regular_prism", inputs_of({{"n", 3}, {"side", 4.0}, {"height", 10.0}}),
       "volume=69.2820323028 lateral_area=120.0 total_area=133.856406461 base_area=6.92820323028", 4e-12},
      // tan(pi/4) is not exactly 1; the rounding hides it.
      {"regular_prism", inputs_of({{"n", 4}, {"side", 1.0}, {"height", 1.0}}),
       "volume=1.0 lateral_area=4.0 total_area=6.0 base_area=1.0", 1e-12},
      {"regular_prism", inputs_of({{"n", 200}, {"side", 1.0}, {"height", 1.0}}),
       "volume=3182.83705814 lateral_area=200.0 total_area=6565.67411629 base_area=3182.83705814", 4e-12},
      // A float n holding a whole number is the int.
      {"regular_prism", inputs_of({{"n", 6.0}, {"side", 2.0}, {"height", 10.0}}),
       "volume=103.923048454 lateral_area=120.0 total_area=140.784609691 base_area=10.3923048454", 4e-12},
      {"platonic_solid", inputs_of({{"solid", "cube"}, {"edge", 2.0}}),
       "vertices=8 edges=12 faces=6 euler_characteristic=2 volume=8.0 surface_area=24.0 "
       "circumradius=1.73205080757 inradius=1.0",
       1e-12},
      {"platonic_solid", inputs_of({{"solid", "icosahedron"}, {"edge", 2.0}}),
       "vertices=12 edges=30 faces=20 euler_characteristic=2 volume=17.453559925 surface_area=34.6410161514 "
       "circumradius=1.90211303259 inradius=1.51152262815",
       4e-12},
      {"platonic_solid", inputs_of({{"solid", "dodecahedron"}, {"edge", 1.0}}),
       "vertices=20 edges=30 faces=12 euler_characteristic=2 volume=7.66311896062 surface_area=20.6457288071 "
       "circumradius=1.40125853844 inradius=1.11351636441",
       4e-12},
      {"platonic_solid", inputs_of({{"solid", "tetrahedron"}, {"edge", 6.0}}),
       "vertices=4 edges=6 faces=4 euler_characteristic=2 volume=25.4558441227 surface_area=62.3538290725 "
       "circumradius=3.67423461417 inradius=1.22474487139",
       4e-12},
      {"platonic_solid", inputs_of({{"solid", "cube"}, {"edge", 3.0}}),
       "vertices=8 edges=12 faces=6 euler_characteristic=2 volume=27.0 surface_area=54.0 "
       "circumradius=2.59807621135 inradius=1.5",
       2e-12},
      {"platonic_solid", inputs_of({{"solid", "octahedron"}, {"edge", 1.0}}),
       "vertices=6 edges=12 faces=8 euler_characteristic=2 volume=0.471404520791 surface_area=3.46410161514 "
       "circumradius=0.707106781187 inradius=0.408248290464",
       4e-12},
      // The cube's measures underflow; the radii stay, and rel_diff divides by at least 1.
      {"platonic_solid", inputs_of({{"solid", "cube"}, {"edge", 1e-300}}),
       "vertices=8 edges=12 faces=6 euler_characteristic=2 volume=0.0 surface_area=0.0 "
       "circumradius=8.66025403784e-301 inradius=5e-301",
       1e-300},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " -> " + row.outputs);
    const ProcedureResult r = dispatch_capability(row.key, row.inputs);
    EXPECT_EQ(outputs_text(r), row.outputs);
    const double residual = residual_of(r);
    EXPECT_GE(residual, 0.0);
    EXPECT_LE(residual, row.max_residual);
  }
}

TEST(Solids, ResidualsOfTheOrderTheChecksDocument) {
  // The rounded outputs keep the check's answer above zero where a product
  // does not come out exact.
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    double low, high;
  } rows[] = {
      {"sphere_measures", inputs_of({{"radius", 3.0}}), 1.5e-12, 2.5e-12},
      {"torus_measures", inputs_of({{"major", 5.0}, {"minor", 2.0}}), 0.8e-12, 1.4e-12},
      {"spherical_cap", inputs_of({{"radius", 5.0}, {"height", 2.0}}), 3e-13, 5e-13},
      {"platonic_solid", inputs_of({{"solid", "cube"}, {"edge", 2.0}}), 5e-13, 8e-13},
      {"platonic_solid", inputs_of({{"solid", "dodecahedron"}, {"edge", 1.0}}), 2.5e-12, 3.3e-12},
      {"pyramid_measures", inputs_of({{"length", 6.0}, {"width", 8.0}, {"height", 12.0}}), 6e-13, 9e-13},
  };
  for (const auto& row : rows) {
    const double r = residual_of(dispatch_capability(row.key, row.inputs));
    EXPECT_GE(r, row.low) << row.key;
    EXPECT_LE(r, row.high) << row.key;
  }
}

// ---- refusals ----

TEST(Solids, RefusalsComeInParameterOrder) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    std::string message;
  } rows[] = {
      {"sphere_measures", inputs_of({{"radius", 0.0}}), "radius must be positive"},
      {"sphere_measures", inputs_of({{"radius", -1.0}}), "radius must be positive"},
      {"sphere_measures", inputs_of({{"radius", kInf}}), "radius must be a finite number"},
      {"spherical_cap", inputs_of({{"radius", 5.0}, {"height", 12.0}}),
       "the cap height cannot exceed the sphere's diameter"},
      // The radius first, before the height is compared with the diameter.
      {"spherical_cap", inputs_of({{"radius", -5.0}, {"height", 12.0}}), "radius must be positive"},
      {"spherical_cap", inputs_of({{"radius", 5.0}, {"height", kNan}}), "height must be a finite number"},
      {"torus_measures", inputs_of({{"major", 2.0}, {"minor", 5.0}}),
       "the tube radius must be smaller than the major radius (a ring torus)"},
      // A horn torus.
      {"torus_measures", inputs_of({{"major", 3.0}, {"minor", 3.0}}),
       "the tube radius must be smaller than the major radius (a ring torus)"},
      {"torus_measures", inputs_of({{"major", -5.0}, {"minor", 2.0}}), "major radius must be positive"},
      {"torus_measures", inputs_of({{"major", 5.0}, {"minor", kInf}}), "minor radius must be a finite number"},
      {"cylinder_measures", inputs_of({{"radius", -0.0}, {"height", 1.0}}), "radius must be positive"},
      {"cylinder_measures", inputs_of({{"radius", kNan}, {"height", 1.0}}), "radius must be a finite number"},
      {"cylinder_measures", inputs_of({{"radius", 1.0}, {"height", -2.0}}), "height must be positive"},
      {"cone_measures", inputs_of({{"radius", 0.0}, {"height", 0.0}}), "radius must be positive"},
      {"cone_measures", inputs_of({{"radius", -1.0}, {"height", 4.0}}), "radius must be positive"},
      {"frustum_measures", inputs_of({{"r1", 1.0}, {"r2", 0.0}, {"height", 0.0}}), "r2 must be positive"},
      {"frustum_measures", inputs_of({{"r1", kInf}, {"r2", 0.0}, {"height", 0.0}}), "r1 must be a finite number"},
      {"frustum_measures", inputs_of({{"r1", 1.0}, {"r2", 1.0}, {"height", -0.0}}), "height must be positive"},
      // Only the first invalid radius is named.
      {"spheroid_measures", inputs_of({{"a", 0.0}, {"c", -1.0}}), "a must be positive"},
      {"spheroid_measures", inputs_of({{"a", -1.0}, {"c", 1.0}}), "a must be positive"},
      {"spheroid_measures", inputs_of({{"a", kInf}, {"c", 1.0}}), "a must be a finite number"},
      {"spheroid_measures", inputs_of({{"a", kNan}, {"c", 1.0}}), "a must be a finite number"},
      {"spheroid_measures", inputs_of({{"a", 1.0}, {"c", 0.0}}), "c must be positive"},
      {"cuboid_measures", inputs_of({{"length", 0.0}, {"width", -1.0}, {"height", 1.0}}), "length must be positive"},
      {"cuboid_measures", inputs_of({{"length", 2.0}, {"width", -1.0}, {"height", 1.0}}), "width must be positive"},
      {"cuboid_measures", inputs_of({{"length", 2.0}, {"width", 1.0}, {"height", kNan}}),
       "height must be a finite number"},
      {"pyramid_measures", inputs_of({{"length", 0.0}, {"width", -1.0}, {"height", 1.0}}), "length must be positive"},
      {"pyramid_measures", inputs_of({{"length", 6.0}, {"width", 6.0}, {"height", -1.0}}), "height must be positive"},
      {"regular_prism", inputs_of({{"n", 2}, {"side", 1.0}, {"height", 1.0}}),
       "the base has between 3 and 200 sides here"},
      {"regular_prism", inputs_of({{"n", 201}, {"side", 1.0}, {"height", 1.0}}),
       "the base has between 3 and 200 sides here"},
      // The range before the lengths.
      {"regular_prism", inputs_of({{"n", 2}, {"side", 0.0}, {"height", 1.0}}),
       "the base has between 3 and 200 sides here"},
      {"regular_prism", inputs_of({{"n", 6.5}, {"side", 1.0}, {"height", 1.0}}), "n must be a whole number"},
      {"regular_prism", inputs_of({{"n", 2.5}, {"side", 0.0}, {"height", 1.0}}), "n must be a whole number"},
      {"regular_prism", inputs_of({{"n", kNan}, {"side", 1.0}, {"height", 1.0}}),
       "cannot convert float NaN to integer"},
      {"regular_prism", inputs_of({{"n", 6}, {"side", 0.0}, {"height", -1.0}}), "side must be positive"},
      {"regular_prism", inputs_of({{"n", 6}, {"side", 1.0}, {"height", -1.0}}), "height must be positive"},
      // The name first, exactly and case-sensitively: the edge is not looked at.
      {"platonic_solid", inputs_of({{"solid", "Cube"}, {"edge", -1.0}}),
       "solid must be one of tetrahedron, cube, octahedron, dodecahedron, icosahedron"},
      {"platonic_solid", inputs_of({{"solid", "tetrahedra"}, {"edge", 1.0}}),
       "solid must be one of tetrahedron, cube, octahedron, dodecahedron, icosahedron"},
      {"platonic_solid", inputs_of({{"solid", "cube"}, {"edge", 0.0}}), "edge must be positive"},
      {"platonic_solid", inputs_of({{"solid", "cube"}, {"edge", kInf}}), "edge must be a finite number"},
      {"platonic_solid", inputs_of({{"solid", "cube"}, {"edge", kNan}}), "edge must be a finite number"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.key) + ": " + row.message);
    EXPECT_EQ(outputs_text(dispatch_capability(row.key, row.inputs)), "Refused " + row.message);
  }
}

TEST(Solids, ErrorsThatAreNoRefusalComputeNothing) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
  } rows[] = {
      // The first missing parameter is a binding error.
      {"torus_measures", inputs_of({})},
      {"cone_measures", inputs_of({{"radius", 3.0}})},
      {"cylinder_measures", inputs_of({{"height", 3.0}})},
      {"platonic_solid", inputs_of({{"solid", "cube"}})},
      // int() of an infinite float is Overflow.
      {"regular_prism", inputs_of({{"n", kInf}, {"side", 1.0}, {"height", 1.0}})},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(outputs_text(dispatch_capability(row.key, row.inputs)), "NotComputed") << row.key;
  }
}

TEST(Solids, FlatSpheroidsBeyondWhatTheCheckResolves) {
  // A very flat spheroid: Simpson's 4096 intervals in t miss the closed form
  // by about 3.6e-9 (CPython with the same steps gives
  // 3.580101389412616e-09), above the engine's limit, and by 8.2e-11 at c =
  // 0.002, below it. The check's relation takes the same Simpson sum on the
  // exact values, so the flatter one is refused as its float check refuses
  // it.
  const struct {
    double a, c;
    double check_low, check_high;  // the check's own answer
    double residual;               // the answer's residual
  } rows[] = {
      {1.0, 0.001, 3.57e-9, 3.59e-9, 3.580101389412616e-09},
      {1.0, 0.002, 8.1e-11, 8.3e-11, 8.201886735546285e-11},
  };
  for (const auto& row : rows) {
    const ProcedureResult r = dispatch_capability("spheroid_measures", inputs_of({{"a", row.a}, {"c", row.c}}));
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r));
    const auto& outputs = std::get<ProcedureComputed>(r).outputs;
    const PyValue ins = py_dict_new({{s("a"), f(row.a)}, {s("c"), f(row.c)}});
    const PyValue outs = py_dict_new({{s("surface_area"), f(std::stod(json_write(outputs[0].value)))},
                                      {s("volume"), f(std::stod(json_write(outputs[1].value)))}});
    const double check = check_spheroid_measures(ins, outs).value().as_float();
    EXPECT_GE(check, row.check_low);
    EXPECT_LE(check, row.check_high);
    EXPECT_EQ(residual_of(r), row.residual);
  }
}

// A solid whose volume leaves the float range (an overflow on the way, or an
// infinite measure) is refused with the inputs that keep it in range, and the
// largest of those inputs is answered.
TEST(Solids, MeasuresBeyondTheFloatsAreRefusedWithTheirRange) {
  const std::string beyond = "the volume exceeds the largest float (about 1.8e308); give ";
  const struct {
    std::string_view key;
    ProcedureInputs too_large;
    ProcedureInputs largest;
    std::string message;
  } rows[] = {
      {"sphere_measures", inputs_of({{"radius", 1e200}}), inputs_of({{"radius", 3.5e102}}),
       "radius: " + beyond + "a radius up to 3.5e102"},
      {"cylinder_measures", inputs_of({{"radius", 1e200}, {"height", 1e200}}),
       inputs_of({{"radius", 3.8e102}, {"height", 3.8e102}}), "radius and height: " + beyond + "a radius and a height up to 3.8e102"},
      {"cone_measures", inputs_of({{"radius", 1e200}, {"height", 1e200}}),
       inputs_of({{"radius", 5.5e102}, {"height", 5.5e102}}), "radius and height: " + beyond + "a radius and a height up to 5.5e102"},
      {"frustum_measures", inputs_of({{"r1", 1e200}, {"r2", 1e200}, {"height", 1e200}}),
       inputs_of({{"r1", 3.8e102}, {"r2", 3.8e102}, {"height", 3.8e102}}),
       "r1, r2 and height: " + beyond + "radii and a height up to 3.8e102"},
      {"cuboid_measures", inputs_of({{"length", 1e200}, {"width", 1e200}, {"height", 1e200}}),
       inputs_of({{"length", 5.6e102}, {"width", 5.6e102}, {"height", 5.6e102}}),
       "length, width and height: " + beyond + "a length, a width and a height up to 5.6e102"},
      {"pyramid_measures", inputs_of({{"length", 1e200}, {"width", 1e200}, {"height", 1e200}}),
       inputs_of({{"length", 8.1e102}, {"width", 8.1e102}, {"height", 8.1e102}}),
       "length, width and height: " + beyond + "a length, a width and a height up to 8.1e102"},
      {"torus_measures", inputs_of({{"major", 1e200}, {"minor", 1e199}}), inputs_of({{"major", 2e102}, {"minor", 1.98e102}}),
       "major radius: " + beyond + "a major radius up to 2e102"},
      // edge ** 3 overflows for the cube; the dodecahedron's factor 7.66
      // takes its volume beyond first.
      {"platonic_solid", inputs_of({{"solid", "cube"}, {"edge", 1e103}}),
       inputs_of({{"solid", "dodecahedron"}, {"edge", 2.8e102}}), "edge: " + beyond + "an edge up to 2.8e102"},
      {"platonic_solid", inputs_of({{"solid", "dodecahedron"}, {"edge", 5e102}}),
       inputs_of({{"solid", "cube"}, {"edge", 5.6e102}}), "edge: " + beyond + "an edge up to 2.8e102"},
      {"spheroid_measures", inputs_of({{"a", 1e103}, {"c", 1e103}}), inputs_of({{"a", 3.5e102}, {"c", 3.5e102}}),
       "a and c: " + beyond + "a and c up to 3.5e102"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(outputs_text(dispatch_capability(row.key, row.too_large)), "Refused " + row.message) << row.key;
    const ProcedureResult r = dispatch_capability(row.key, row.largest);
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << row.key;
    EXPECT_LE(residual_of(r), 1e-11) << row.key;
  }
}

// Lengths many orders of magnitude apart: the products on the way to a
// measure left the floats where the measure does not (pi r r underflowed to
// 0 under pi r r h), so measures came out 0.0, lost digits to the
// subnormals, or were refused as beyond the largest float. Every value below
// is the closed form at 50 digits (mpmath) on the decimals as written,
// rounded to 12 digits.
TEST(Solids, LengthsFarApartKeepEveryDigit) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    std::string outputs;
  } rows[] = {
      // The volume was 0.0.
      {"cylinder_measures", inputs_of({{"radius", 1e-18}, {"height", 1.68989e160}}),
       "volume=5.30894600937e+124 lateral_area=1.06178920187e+143 total_area=1.06178920187e+143"},
      // Refused as a volume beyond the largest float.
      {"cylinder_measures", inputs_of({{"radius", 1e-200}, {"height", 1e200}}),
       "volume=3.14159265359e-200 lateral_area=6.28318530718 total_area=6.28318530718"},
      {"cone_measures", inputs_of({{"radius", 1.69e-76}, {"height", 2.55e157}}),
       "volume=762679.736123 slant_height=2.55e+157 lateral_area=1.35386935406e+82 total_area=1.35386935406e+82"},
      // The volume was 9.99988867183e-301 (l w through the subnormals).
      {"cuboid_measures", inputs_of({{"length", 1e-160}, {"width", 1e-160}, {"height", 1e20}}),
       "volume=1e-300 surface_area=4e-140 space_diagonal=1e+20"},
      // Refused as a space diagonal beyond the largest float (h h overflowed).
      {"cuboid_measures", inputs_of({{"length", 1e-19}, {"width", 4.39343e-229}, {"height", 1e263}}),
       "volume=4393430000000000.0 surface_area=2e+244 space_diagonal=1e+263"},
      // The volume was 3.1417634419e-300.
      {"spherical_cap", inputs_of({{"radius", 1e20}, {"height", 1e-160}}),
       "volume=3.14159265359e-300 cap_area=6.28318530718e-140 base_radius=1.41421356237e-70"},
      // The volume was 1.48939002162e+189, 137 units off in the 12th digit,
      // and the check's relations passed it (residual 9.2e-10).
      {"torus_measures", inputs_of({{"major", 1.20961797874e168}, {"minor", 7.89796550572e9}}),
       "volume=1.48939002025e+189 surface_area=3.7715789444e+179"},
      // The volume was 0.0.
      {"frustum_measures", inputs_of({{"r1", 6.833369087e-134}, {"r2", 7e-70}, {"height", 3.63965538491e149}}),
       "volume=186760472108.0 slant_height=3.63965538491e+149 lateral_area=8.00402023318e+80 "
       "total_area=8.00402023318e+80"},
      // Radii 2e-8 apart: the check's float r1 - r2 keeps 8 of its digits,
      // and at this size the check refused what it passes at 1e-32 of it.
      {"frustum_measures",
       inputs_of({{"r1", 7.3026384985392893e32}, {"r2", 7.3026386478524269e32}, {"height", 8.85019425971e14}}),
       "volume=1.48273073419e+81 slant_height=1.49313137e+25 lateral_area=6.85105880193e+58 "
       "total_area=3.35073043822e+66"},
      {"pyramid_measures", inputs_of({{"length", 8.76325269582e-34}, {"width", 2.82e157}, {"height", 1.7866310794416e-117}}),
       "volume=14717297.646 lateral_area=2.47123726022e+124 total_area=4.94247452044e+124"},
      {"regular_prism", inputs_of({{"n", 38}, {"side", 5e-96}, {"height", 8.60716785642344e166}}),
       "volume=2.46698537845e-22 lateral_area=1.63536189272e+73 total_area=1.63536189272e+73 "
       "base_area=2.86619875388e-189"},
      // A subnormal side is the decimal it prints as (5e-324, not the
      // 4.94e-324 of its double): the lateral area was 4.36114476267e-306.
      {"regular_prism", inputs_of({{"n", 98}, {"side", 5e-324}, {"height", 9007199254740993.0}}),
       "volume=0.0 lateral_area=4.41352763482e-306 total_area=4.41352763482e-306 base_area=0.0"},
      // Both measures were 0.0.
      {"spheroid_measures", inputs_of({{"a", 6e-83}, {"c", 1.01e158}}),
       "surface_area=5.98098026706e+76 volume=1.52304411846e-6 shape=\"prolate\""},
      // The axis ratio 1e-382 is 0 as a float: refused with a math domain error.
      {"spheroid_measures", inputs_of({{"a", 3.39e82}, {"c", 3.40051423104684e-300}}),
       "surface_area=7.22069938686e+165 volume=1.63693940154e-134 shape=\"oblate\""},
      // edge ** 3 overflows while the volume is a float: it was refused.
      {"platonic_solid", inputs_of({{"solid", "octahedron"}, {"edge", 6e102}}),
       "vertices=6 edges=12 faces=8 euler_characteristic=2 volume=1.01823376491e+308 "
       "surface_area=1.24707658145e+206 circumradius=4.24264068712e+102 inradius=2.44948974278e+102"},
      // edge ** 3 is subnormal: the volume was 1.744e-321, not the nearest
      // subnormal to 1.7295e-321.
      {"platonic_solid", inputs_of({{"solid", "dodecahedron"}, {"edge", 6.08842704396507e-108}}),
       "vertices=20 edges=30 faces=12 euler_characteristic=2 volume=1.73e-321 surface_area=7.65315362298e-214 "
       "circumradius=8.53146038105e-108 inradius=6.77956314698e-108"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " -> " + row.outputs);
    const ProcedureResult r = dispatch_capability(row.key, row.inputs);
    EXPECT_EQ(outputs_text(r), row.outputs);
    EXPECT_LE(residual_of(r), 1e-9);
  }
}

// The doubles of 86.97610032864443 and 173.95220065728887 are h = 2R, the
// whole sphere, but the decimals put the height 1e-14 beyond the diameter:
// the exact gap 2R - h is negative, and the square root of h (2R - h) was
// refused with a math domain error.
TEST(Solids, CapHeightBeyondTheDiameterOnlyInItsDecimals) {
  EXPECT_EQ(outputs_text(dispatch_capability(
                "spherical_cap", inputs_of({{"radius", 86.97610032864443}, {"height", 173.95220065728887}}))),
            "Refused the cap height cannot exceed the sphere's diameter");
}

// Where the lengths lie far apart, the shown digits are judged against the
// exact measures: the torus's old volume, 137 units off in its 12th digit,
// passes the check's float relations and is refused; the right one passes.
TEST(Solids, FarApartLengthsAreJudgedDigitByDigit) {
  const ProcedureInputs ins = inputs_of({{"major", 1.20961797874e168}, {"minor", 7.89796550572e9}});
  const PyValue in_dict = py_dict_new({{s("major"), f(1.20961797874e168)}, {s("minor"), f(7.89796550572e9)}});
  const PyValue wrong = py_dict_new({{s("volume"), f(1.48939002162e189)}, {s("surface_area"), f(3.7715789444e179)}});
  const PyValue right = py_dict_new({{s("volume"), f(1.48939002025e189)}, {s("surface_area"), f(3.7715789444e179)}});
  EXPECT_LE(check_torus_measures(in_dict, wrong).value().as_float(), 1e-9);
  EXPECT_GT(capability_test::judged_residual("torus_measures", ins, wrong), 1e-9);
  EXPECT_LE(capability_test::judged_residual("torus_measures", ins, right), 1e-11);
}

// Seeded flat spheroids and solids near the largest volume against values
// computed at 256 bits on the decimals the inputs print as: each shown value
// is the exact one rounded to its 12 digits, and a value moved by 3e-9 of
// itself is refused by the check and the facility's judgement together.
TEST(Solids, FlatSpheroidsAndSolidsNearTheLargestVolumeAgreeWithMpfr) {
  const unsigned seed = 61;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 gen(seed);
  const auto shown = [](const ProcedureResult& r, std::size_t k) {
    return std::stod(json_write(std::get<ProcedureComputed>(r).outputs[k].value));
  };
  const auto twelve = [](double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.12g", v);
    return std::strtod(text, nullptr);
  };
  std::uniform_real_distribution<double> ratio(-9.0, std::log10(0.002));
  for (int n = 0; n < 24; ++n) {
    const double a = std::strtod((std::to_string(1000 + n) + "e-3").c_str(), nullptr);
    const auto c_digits = static_cast<std::int64_t>(std::pow(10.0, ratio(gen) + 6) * 1000);
    const double c = std::strtod((std::to_string(c_digits) + "e-9").c_str(), nullptr);
    const std::string label = "a " + std::to_string(a) + " c " + std::to_string(c);
    const ProcedureInputs inputs = inputs_of({{"a", a}, {"c", c}});
    const ProcedureResult r = dispatch_capability("spheroid_measures", inputs);
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    const double want = test::oblate_surface(test::decimal_rational(a), test::decimal_rational(c));
    // Where the check's 4096 Simpson intervals miss the surface by more than
    // the limit (c / a near 1e-3), the answer is not accepted; elsewhere it is.
    const PyValue ins = py_dict_new({{s("a"), f(a)}, {s("c"), f(c)}});
    const PyValue exact = py_dict_new({{s("surface_area"), f(twelve(want))}, {s("volume"), f(shown(r, 1))}});
    if (check_spheroid_measures(ins, exact).value().as_float() > 1e-9) {
      EXPECT_GT(residual_of(r), 1e-9) << label;
    } else {
      EXPECT_LE(residual_of(r), 1e-9) << label;
    }
    EXPECT_EQ(shown(r, 0), twelve(want)) << label;
    for (const double moved : {want * (1 + 3e-9), want * (1 - 3e-9)}) {
      const PyValue outs = py_dict_new({{s("surface_area"), f(moved)}, {s("volume"), f(shown(r, 1))},
                                        {s("shape"), s("oblate")}});
      EXPECT_GT(capability_test::judged_residual("spheroid_measures", inputs, outs), 1e-9) << label;
    }
  }
  // Spheres of radius 1e102 to 3.5e102, whose 4 pi r^3 overflows before its
  // division by 3.
  std::uniform_int_distribution<std::int64_t> mantissa(100000000000, 350000000000);
  for (int n = 0; n < 20; ++n) {
    const double radius = std::strtod((std::to_string(mantissa(gen)) + "e91").c_str(), nullptr);
    const mpq_class r3 = test::decimal_rational(radius);
    const ProcedureInputs inputs = inputs_of({{"radius", radius}});
    const ProcedureResult result = dispatch_capability("sphere_measures", inputs);
    const std::string label = "radius " + std::to_string(radius);
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(result)) << label;
    const double volume = test::times_pi(mpq_class(4 * r3 * r3 * r3 / 3));
    EXPECT_LE(residual_of(result), 1e-9) << label;
    EXPECT_EQ(shown(result, 0), twelve(volume)) << label;
    EXPECT_EQ(shown(result, 1), twelve(test::times_pi(mpq_class(4 * r3 * r3)))) << label;
    const PyValue moved =
        py_dict_new({{s("volume"), f(volume * (1 + 3e-9))}, {s("surface_area"), f(shown(result, 1))}});
    EXPECT_GT(capability_test::judged_residual("sphere_measures", inputs, moved), 1e-9) << label;
  }
  // The Platonic solids beyond 2^256 and near the largest volume: a volume
  // 3e-9 off is refused.
  for (const char* solid : {"tetrahedron", "cube", "octahedron", "dodecahedron", "icosahedron"}) {
    for (const double edge : {2e77, 1.5e101, 2.7e102}) {
      const ProcedureInputs inputs = inputs_of({{"solid", solid}, {"edge", edge}});
      const ProcedureResult result = dispatch_capability("platonic_solid", inputs);
      const std::string label = std::string(solid) + " edge " + std::to_string(edge);
      if (!std::holds_alternative<ProcedureComputed>(result)) continue;  // the volume beyond the floats
      EXPECT_LE(residual_of(result), 1e-9) << label;
      std::vector<PyPair> outputs;
      for (const ProcedureOutput& o : std::get<ProcedureComputed>(result).outputs) {
        const double v = std::stod(json_write(o.value));
        const bool count = o.name == "vertices" || o.name == "edges" || o.name == "faces" ||
                           o.name == "euler_characteristic";
        outputs.emplace_back(s(o.name), count ? PyValue::from_int(static_cast<std::int64_t>(v))
                                              : f(o.name == "volume" ? v * (1 + 3e-9) : v));
      }
      EXPECT_GT(capability_test::judged_residual("platonic_solid", inputs, py_dict_new(std::move(outputs))), 1e-9) << label;
    }
  }
}

// ---- the checks' own rules ----

TEST(Solids, CheckClosuresTakePositionalArguments) {
  const PyValue outs = py_dict_new({{s("volume"), f(48.0)}, {s("lateral_area"), f(60.0)}, {s("total_area"), f(96.0)}});
  const PyValue closure = make_check_pyramid_measures(outs);
  // Surplus arguments are ignored; a missing one reads None, which the
  // arithmetic refuses.
  const std::vector<PyValue> exact{f(6.0), f(6.0), f(4.0)};
  const std::vector<PyValue> surplus{f(6.0), f(6.0), f(4.0), s("ignored")};
  const std::vector<PyValue> short_one{f(6.0), f(6.0)};
  EXPECT_EQ(show(py_call(closure, exact)), "0.0");
  EXPECT_EQ(show(py_call(closure, surplus)), "0.0");
  EXPECT_EQ(py_call(closure, short_one).error().kind, PyErrorKind::Type);
  // The runners read the inputs by name: a missing one is the check's Key error.
  const PyValue ins = py_dict_new({{s("length"), f(6.0)}, {s("width"), f(6.0)}});
  EXPECT_EQ(run_check_pyramid_measures(ins, outs).error().kind, PyErrorKind::Key);
  const PyValue cap_outs = py_dict_new({{s("volume"), f(1.0)}});
  const PyValue cap_ins = py_dict_new({{s("radius"), f(5.0)}, {s("height"), f(2.0)}});
  EXPECT_EQ(show(run_check_spherical_cap(cap_ins, cap_outs)), R"(Key("'cap_area'"))");
}

TEST(Solids, SpheroidCheckScoresItsOwnAnswer) {
  const PyValue ins = py_dict_new({{s("a"), f(1.0)}, {s("c"), f(2.0)}});
  // An error other than Unsupported is 1.0 inside the check: here a missing output.
  EXPECT_EQ(show(check_spheroid_measures(ins, py_dict_new({{s("volume"), f(1.0)}}))), "1.0");
  // An infinite output makes a NaN difference, scored 1.0.
  const PyValue infinite = py_dict_new({{s("surface_area"), f(kInf)}, {s("volume"), f(kInf)}});
  EXPECT_EQ(show(check_spheroid_measures(ins, infinite)), "1.0");
  const PyValue right = py_dict_new({{s("surface_area"), f(21.4784353279)}, {s("volume"), f(8.37758040957)}});
  const PyResult r = check_spheroid_measures(ins, right);
  ASSERT_TRUE(r.has_value());
  EXPECT_LT(r.value().as_float(), 1e-11);
}

TEST(Solids, PlatonicCheckComparesTheCountsFirst) {
  const PyValue ins = py_dict_new({{s("solid"), s("cube")}, {s("edge"), f(2.0)}});
  auto outs = [](std::int64_t vertices, std::int64_t euler) {
    return py_dict_new({{s("vertices"), PyValue::from_int(vertices)},
                        {s("edges"), PyValue::from_int(12)},
                        {s("faces"), PyValue::from_int(6)},
                        {s("euler_characteristic"), PyValue::from_int(euler)},
                        {s("volume"), f(8.0)},
                        {s("surface_area"), f(24.0)},
                        {s("circumradius"), f(1.73205080757)},
                        {s("inradius"), f(1.0)}});
  };
  EXPECT_LT(check_platonic_solid(ins, outs(8, 2)).value().as_float(), 1e-12);
  // Counts that are not the table's fail whatever the measures.
  EXPECT_EQ(show(check_platonic_solid(ins, outs(9, 2))), "1.0");
  EXPECT_EQ(show(check_platonic_solid(ins, outs(8, 3))), "1.0");
}

// ---- the work limit ----

// Lowers the thread's work budget to `extra` steps past the current count and
// restores it afterwards.
class WorkBudget {
 public:
  explicit WorkBudget(std::uint64_t extra) { set_work_budget(work_count() + extra); }
  ~WorkBudget() {
    set_work_budget(kNoWorkBudget);
    clear_work_exceeded();
  }
};

TEST(Solids, SpheroidWorkIsCountedStepByStep) {
  // The solve: 2 validations, 1 comparison, 10 steps of the prolate surface,
  // 5 of the volume, 1 comparison for the shape, and 2 roundings (+ 0.0).
  // The check: pi / n, 8 steps at each of the 4097 nodes (the node's /, *, +,
  // the integrand's three products and one sum, the weight's product), 5 for
  // Simpson's surface, 5 for the volume, 4 in each rel_diff and 1 in max.
  const ProcedureInputs prolate = inputs_of({{"a", 1.0}, {"c", 2.0}});
  const std::uint64_t before = work_count();
  const ProcedureResult r = dispatch_capability("spheroid_measures", prolate);
  const std::uint64_t used = work_count() - before;
  EXPECT_EQ(used, 21u + 1u + 8u * 4097u + 5u + 5u + 8u + 1u);
  EXPECT_LE(residual_of(r), 1e-11);
}

TEST(Solids, SpheroidSimpsonSumAsTheCountedLoop) {
  const std::uint64_t seed = 20261224;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const PyValue fallback = dict_of({{"surface_area", f(1.0)}, {"volume", f(1.0)}});
  for (const auto& [a, c] : stretch_test::semi_axis_pairs(seed)) {
    const PyValue inputs = dict_of({{"a", a}, {"c", c}});
    expect_same_check(check_spheroid_measures, inputs, outputs_or(spheroid_measures(a, c), fallback));
  }
  // Both kinds of answer are among them: the worked example's residual, on
  // the order of rounding, and a square that overflows (which this check
  // scores as a complete mismatch).
  const PyValue example = dict_of({{"a", f(1.0)}, {"c", f(2.0)}});
  const PyValue example_outputs = spheroid_measures(f(1.0), f(2.0)).value();
  EXPECT_LT(std::stod(check_outcome(check_spheroid_measures, example, example_outputs, true).answer), 1e-13);
  EXPECT_EQ(check_outcome(check_spheroid_measures, dict_of({{"a", f(1e160)}, {"c", f(1.0)}}), fallback, true).answer,
            "1.0");
}

TEST(Solids, SpheroidCheckUnderTheWorkLimit) {
  const ProcedureInputs prolate = inputs_of({{"a", 1.0}, {"c", 2.0}});
  {
    // Enough for the solve and its rounding, not for the Simpson check: the
    // outputs are shown, the residual is NaN and the engine refuses it.
    const WorkBudget budget(21 + 1000);
    setenv("MD_DEBUG", "", 1);
    testing::internal::CaptureStderr();
    const ProcedureResult r = dispatch_capability("spheroid_measures", prolate);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("MD_DEBUG");
    EXPECT_EQ(outputs_text(r), "surface_area=21.4784353279 volume=8.37758040957 shape=\"prolate\"");
    EXPECT_TRUE(std::isnan(residual_of(r)));
    EXPECT_EQ(err, "check error: Unsupported(\"work limit\")\ncheck failed: residual NaN\n");
  }
  {
    // Stopped inside the solve: nothing computed.
    const WorkBudget budget(10);
    EXPECT_EQ(outputs_text(dispatch_capability("spheroid_measures", prolate)), "NotComputed");
  }
  // The budget restored, the same request answers.
  EXPECT_LE(residual_of(dispatch_capability("spheroid_measures", prolate)), 1e-11);
}

// ---- binding through the capability's row ----

TEST(Solids, BindersFollowPythonCallRules) {
  const CapabilityEntry* torus = find_capability_entry("torus_measures");
  ASSERT_NE(torus, nullptr);
  auto kw = [](std::vector<PyPair> pairs) { return py_dict_new(std::move(pairs)); };
  auto bind = [&](std::vector<PyValue> args, const PyValue& kwargs) {
    return show(bind_call(torus->params(), torus->solve, py_tuple_new(std::move(args)), kwargs));
  };
  // By name, whatever the dict's order.
  EXPECT_EQ(bind({}, kw({{s("minor"), f(2.0)}, {s("major"), f(5.0)}})),
            "{'volume': 394.784176044, 'surface_area': 394.784176044}");
  // Only the first missing parameter is named.
  EXPECT_EQ(bind({}, kw({})), R"(Type("fn() missing argument major"))");
  // major by position, then major again by keyword: left over.
  EXPECT_EQ(bind({f(5.0)}, kw({{s("major"), f(5.0)}, {s("minor"), f(2.0)}})),
            R"(Type("fn() got an unexpected keyword argument"))");
  EXPECT_EQ(bind({f(5.0), f(2.0), f(1.0)}, kw({{s("unit"), s("m")}})),
            R"(Type("fn() takes fewer positional arguments"))");
  // Through the dispatcher only a missing input can happen: nothing computed,
  // the binding error shown while MD_DEBUG is set.
  setenv("MD_DEBUG", "", 1);
  testing::internal::CaptureStderr();
  const ProcedureResult r = dispatch_capability("torus_measures", inputs_of({{"major", 5.0}}));
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("MD_DEBUG");
  EXPECT_EQ(outputs_text(r), "NotComputed");
  EXPECT_EQ(err, "internal error: Type(\"fn() missing argument minor\")\n");
  // An extra keyword ends the call before the radius is validated.
  const CapabilityEntry* sphere = find_capability_entry("sphere_measures");
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(show(bind_call(sphere->params(), sphere->solve, py_tuple_new({}),
                           kw({{s("radius"), f(-1.0)}, {s("unit"), s("m")}}))),
            R"(Type("fn() got an unexpected keyword argument"))");
}

// ---- the Platonic solid table ----

TEST(PlatonicTable, FactorsAreTheDoublesOfTheClosedForms) {
  // Each factor is its closed form evaluated left to right in doubles with a
  // correctly rounded square root, bit for bit.
  const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0), r5 = std::sqrt(5.0), r6 = std::sqrt(6.0);
  const struct {
    const char* name;
    std::int64_t v, e, f;
    double kv, ks, kr, kri;
  } rows[] = {
      {"tetrahedron", 4, 6, 4, 1.0 / (6.0 * r2), r3, r6 / 4.0, r6 / 12.0},
      {"cube", 8, 12, 6, 1.0, 6.0, r3 / 2.0, 1.0 / 2.0},
      {"octahedron", 6, 12, 8, r2 / 3.0, 2.0 * r3, 1.0 / r2, 1.0 / r6},
      {"dodecahedron", 20, 30, 12, (15.0 + 7.0 * r5) / 4.0, 3.0 * std::sqrt(25.0 + 10.0 * r5),
       r3 * (1.0 + r5) / 4.0, std::sqrt(250.0 + 110.0 * r5) / 20.0},
      {"icosahedron", 12, 30, 20, 5.0 * (3.0 + r5) / 12.0, 5.0 * r3, std::sqrt(10.0 + 2.0 * r5) / 4.0,
       r3 * (3.0 + r5) / 12.0},
  };
  const PyValue table = platonic_solid_table().release_value();
  ASSERT_TRUE(table.is_dict());
  ASSERT_EQ(table.dict_pairs().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& [key, value] = table.dict_pairs()[i];
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(key.as_str(), rows[i].name);  // row order
    const std::vector<PyValue>& t = value.tuple_items();
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0].as_int(), rows[i].v);
    EXPECT_EQ(t[1].as_int(), rows[i].e);
    EXPECT_EQ(t[2].as_int(), rows[i].f);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t[3].as_float()), std::bit_cast<std::uint64_t>(rows[i].kv));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t[4].as_float()), std::bit_cast<std::uint64_t>(rows[i].ks));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t[5].as_float()), std::bit_cast<std::uint64_t>(rows[i].kr));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t[6].as_float()), std::bit_cast<std::uint64_t>(rows[i].kri));
  }
}

TEST(PlatonicTable, OneTablePerThread) {
  // Two uses on one thread share one dict.
  const PyValue first = platonic_solid_table().release_value();
  const PyValue second = platonic_solid_table().release_value();
  EXPECT_TRUE(py_is(first, second));
  // A new thread builds its own table, answers with it and releases it when
  // it ends; a use after its slot was destroyed fails instead of rebuilding.
  struct AfterTheTable {
    std::string* seen;
    // Made before the table, so destroyed after it.
    ~AfterTheTable() { *seen = show(platonic_solid_table()); }
  };
  std::string late;
  std::string answered;
  std::thread([&] {
    thread_local AfterTheTable probe{&late};
    (void)probe;
    answered = outputs_text(dispatch_capability("platonic_solid", inputs_of({{"solid", "cube"}, {"edge", 3.0}})));
  }).join();
  EXPECT_EQ(answered,
            "vertices=8 edges=12 faces=6 euler_characteristic=2 volume=27.0 surface_area=54.0 "
            "circumradius=2.59807621135 inradius=1.5");
  EXPECT_EQ(late, R"(Other("the Platonic solid table of this thread is already released"))");
  // This thread's table is untouched.
  EXPECT_TRUE(py_is(first, platonic_solid_table().release_value()));
}


// Solids whose float checks overflow or lose their digits: the relations
// decide them on the exact values.
TEST(Solids, FarSolidsAreDecidedByTheChecksRelations) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
  } rows[] = {
      {"sphere_measures", inputs_of({{"radius", 3e102}})},
      {"torus_measures", inputs_of({{"major", 1e308}, {"minor", 1e-70}})},
      {"spherical_cap", inputs_of({{"radius", 4.28911327774e+191}, {"height", 9.72793257385e-49}})},
      {"cuboid_measures", inputs_of({{"length", 1e-19}, {"width", 4.39343e-229}, {"height", 1e263}})},
      {"frustum_measures", inputs_of({{"r1", 4.35760606223073e59}, {"r2", 4.35760606223072e59}, {"height", 1.7839401652590085e44}})},
      {"cone_measures", inputs_of({{"radius", 1.69e-76}, {"height", 2.55e157}})},
      {"pyramid_measures", inputs_of({{"length", 8.1e102}, {"width", 8.1e102}, {"height", 8.1e102}})},
      {"platonic_solid", inputs_of({{"solid", "cube"}, {"edge", 5.6e102}})},
      // A needle of a spheroid, whose squares leave the floats in the check's
      // Simpson sum.
      {"spheroid_measures", inputs_of({{"a", 1e-153}, {"c", 1e308}})},
  };
  for (const auto& row : rows) expect_relation_decides(row.key, row.inputs);
}

}  // namespace
}  // namespace merido
