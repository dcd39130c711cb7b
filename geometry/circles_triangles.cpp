/*
 * Solves and checks the circle and annulus capabilities on runtime values, each failing step
 * returned at once through TRY. Each solve checks its radii, computes in another arrangement than
 * its check (products against squares, a factored difference against a plain one), and gives a
 * result dict with its keys in a fixed order. Each check reads the radii back from the inputs and
 * compares the rounded outputs with references rebuilt from them. The closing table pairs each
 * capability key with its solve and its check.
 */
#include "geometry/circles_triangles.hpp"

#include "geometry/checkmath.hpp"
#include "geometry/frame.hpp"
#include "geometry/procedures.hpp"
#include "geometry/readers.hpp"

namespace merido {

using namespace frame;

// ---- circle_measures ----

PyResult circle_measures(PyValue radius) {
  const PyValue r = TRY(require_positive(radius, text("radius")));
  const PyValue area = TRY(py_mul(TRY(py_mul(pi(), r)), r));
  const PyValue circumference = TRY(py_mul(TRY(py_mul(integer(2), pi())), r));
  const PyValue diameter = TRY(py_mul(integer(2), r));
  return result_dict({{"area", area}, {"circumference", circumference}, {"diameter", diameter}});
}

PyResult check_circle_measures(PyValue inputs, PyValue outputs) {
  // Each pair is (output, reference); the check squares where the solve multiplies.
  const PyValue area = TRY(item(outputs, "area"));
  const PyValue area_ref = TRY(py_mul(pi(), TRY(py_pow(TRY(item(inputs, "radius")), integer(2)))));
  const PyValue circumference = TRY(item(outputs, "circumference"));
  const PyValue circumference_ref = TRY(py_mul(TRY(py_mul(integer(2), pi())), TRY(item(inputs, "radius"))));
  const PyValue diameter = TRY(item(outputs, "diameter"));
  const PyValue diameter_ref = TRY(py_mul(integer(2), TRY(item(inputs, "radius"))));
  // The residual is the largest relative difference over the three output and reference pairs.
  return max_rel_diff(list_of({tuple_of({area, area_ref}), tuple_of({circumference, circumference_ref}),
                               tuple_of({diameter, diameter_ref})}));
}

// ---- annulus_area ----

PyResult annulus_area(PyValue outer, PyValue inner) {
  const PyValue big = TRY(require_positive(outer, text("outer radius")));
  const PyValue small = TRY(require_positive(inner, text("inner radius")));
  // Equal radii are refused too, since py_le holds for them, so a ring of zero width never reaches
  // the area.
  if (py_truthy(TRY(py_le(big, small)))) return refuse("the inner radius must be smaller than the outer radius");
  // pi (R - r)(R + r): the factored form, which the check does not use.
  const PyValue scaled = TRY(py_mul(pi(), TRY(py_sub(big, small))));
  // For R = 3 and r = 1 this gives pi · 2 · 4 = 8pi, which the check rebuilds as 9pi − pi.
  const PyValue area = TRY(py_mul(scaled, TRY(py_add(big, small))));
  return result_dict({{"area", area}});
}

PyResult check_annulus_area(PyValue inputs, PyValue outputs) {
  const PyValue a = TRY(item(outputs, "area"));
  const PyValue big = TRY(py_mul(pi(), TRY(py_pow(TRY(item(inputs, "outer")), integer(2)))));
  const PyValue small = TRY(py_mul(pi(), TRY(py_pow(TRY(item(inputs, "inner")), integer(2)))));
  return rel_diff(a, TRY(py_sub(big, small)));
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"annulus_area", solve_with<annulus_area>, check_annulus_area},
    {"circle_measures", solve_with<circle_measures>, check_circle_measures},
};

}  // namespace

std::span<const CapabilityProcedures> circles_triangles_procedures() { return kProcedures; }

}  // namespace merido
