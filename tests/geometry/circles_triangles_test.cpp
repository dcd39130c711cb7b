#include "geometry/circles_triangles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/dispatch.hpp"

namespace merido {
namespace {

ProcedureInputs numbers(std::initializer_list<std::pair<const char*, double>> values) {
  ProcedureInputs inputs;
  for (const auto& [name, x] : values) inputs.emplace(name, BoundValue{x});
  return inputs;
}

// The residual of a computed result; NaN when nothing was computed.
double residual(std::string_view key, const ProcedureInputs& inputs) {
  const ProcedureResult r = dispatch_capability(key, inputs);
  if (const auto* c = std::get_if<ProcedureComputed>(&r)) return c->residual;
  return std::nan("");
}

TEST(CirclesAndAnnuli, ChecksTakeAnotherRoute) {
  // The two routes agree to rounding, and the check sees the rounded outputs.
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    double low, high;
  } rows[] = {
      {"circle_measures", numbers({{"radius", 3.0}}), 1e-12, 3e-12},
      {"annulus_area", numbers({{"outer", 5.0}, {"inner", 3.0}}), 5e-13, 1e-12},
      {"annulus_area", numbers({{"outer", 2.0}, {"inner", 1.0}}), 1e-14, 1e-13},
      {"annulus_area", numbers({{"outer", 1e6}, {"inner", 999999.0}}), 5e-12, 2e-11},
      // The difference of two areas near 3.1e16 loses digits: above the threshold.
      {"annulus_area", numbers({{"outer", 1e8}, {"inner", 99999999.0}}), 5e-9, 6e-9},
      // The square of the radius overflows in the check: scored 1.
      {"circle_measures", numbers({{"radius", 1e200}}), 1.0, 1.0},
  };
  for (const auto& row : rows) {
    const double r = residual(row.key, row.inputs);
    EXPECT_GE(r, row.low) << row.key;
    EXPECT_LE(r, row.high) << row.key;
  }
}

TEST(CirclesAndAnnuli, RefusalsInTheirOrder) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    std::string message;
  } rows[] = {
      {"circle_measures", numbers({{"radius", -0.0}}), "radius must be positive"},
      {"circle_measures", numbers({{"radius", INFINITY}}), "radius must be a finite number"},
      {"annulus_area", numbers({{"outer", 0.0}, {"inner", NAN}}), "outer radius must be positive"},
      {"annulus_area", numbers({{"outer", 1.0}, {"inner", NAN}}), "inner radius must be a finite number"},
      {"annulus_area", numbers({{"outer", 2.0}, {"inner", 2.0}}),
       "the inner radius must be smaller than the outer radius"},
  };
  for (const auto& row : rows) {
    const ProcedureResult r = dispatch_capability(row.key, row.inputs);
    ASSERT_TRUE(std::holds_alternative<ProcedureRefused>(r)) << row.message;
    EXPECT_EQ(std::get<ProcedureRefused>(r).message, row.message);
  }
  // A missing input is a binding error: nothing computed.
  EXPECT_TRUE(std::holds_alternative<ProcedureNotComputed>(
      dispatch_capability("annulus_area", numbers({{"outer", 5.0}}))));
}

}  // namespace
}  // namespace merido
