#include "geometry/topics/solids.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pymethods.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/magnitudes.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/topics/procedures.hpp"

namespace merido {

using namespace frame;

namespace {

// A check closure: a function value holding one captured value, the dict of
// rounded outputs. It takes N positional parameters; a parameter without an
// argument reads None and surplus arguments are ignored.
using ClosureBody = PyResult (*)(const PyValue& outputs, std::span<const PyValue> params);

template <std::size_t N>
PyValue check_closure(PyValue outputs, ClosureBody body) {
  return py_function_new([outputs = std::move(outputs), body](std::span<const PyValue> args) -> PyResult {
    std::array<PyValue, N> params;
    for (std::size_t i = 0; i < N && i < args.size(); ++i) params[i] = args[i];
    return body(outputs, params);
  });
}

// The closure form of a check: the closure is made over the outputs, the
// parameters' values are read from the inputs by name in parameter order (an
// error there is the check's error) and passed positionally; the closure is
// released once it has answered.
template <std::size_t N>
PyResult call_check_closure(const PyValue& closure, const PyValue& inputs,
                            const std::array<std::string_view, N>& names) {
  std::array<PyValue, N> args;
  for (std::size_t i = 0; i < N; ++i) args[i] = TRY(item(inputs, names[i]));
  return py_call(closure, args);
}

// ---- measures beyond the floats ----
//
// A solid's measures are products, quotients and positive sums of its
// lengths and a few constants. Where the procedure's floats give every
// measure as a finite float below 2^1020 in magnitude, every exact measure is
// a float too: a value of the floats lies within a few units in its last
// place of its exact value, but for one that fell below the normal floats on
// the way (pi r r under pi r r h), which lies within a factor 1.5 of its
// exact value or is 0.0 for one below 2^-1075, and the two lengths and
// constants left to multiply it cannot take that past 2^1024. Elsewhere (an
// overflow on the way, 0 times an infinity) the exact measures decide, as
// the reply would show them; the shown values settle the digits of every
// measure that is a float.

bool well_inside_the_floats(const PyValue& v) {
  const std::optional<double> d = float_operand(v);
  return d && std::fabs(*d) < 0x1p1020;
}

// The solid whose measures are these, for the range decision.
struct SolidFigure {
  const ShownFormulas& formulas;
  std::span<const BinderParam> params;
  std::span<const PyValue> given;
};

// Whether an output of the figure lies beyond the floats.
bool measure_beyond(const SolidFigure& figure, std::string_view key) {
  return shown_ranges(figure.formulas, ShownInputs(figure.params, figure.given), {key}).front() ==
         ShownRange::Beyond;
}

// A solid whose measures leave the float range: an overflow on the way (the
// power's Overflow error, only of a cube already beyond the floats), or a
// measure whose exact value is beyond them, is refused with the inputs that
// keep every measure in range; any other result passes unchanged. `keys` are
// the outputs, the first of them the volume.
PyResult within_float_range(PyResult measures, const SolidFigure& figure, std::initializer_list<std::string_view> keys,
                            std::string_view inputs, std::string_view bound) {
  if (measures.is_error()) {
    if (measures.error().kind != PyErrorKind::Overflow) return measures;
    return refuse_beyond_float(inputs, *keys.begin(), bound);
  }
  bool inside = true;
  for (std::string_view key : keys) inside = inside && well_inside_the_floats(TRY(item(measures.value(), key)));
  if (inside) return measures;
  const std::vector<ShownRange> range =
      shown_ranges(figure.formulas, ShownInputs(figure.params, figure.given), keys);
  std::size_t i = 0;
  for (std::string_view key : keys) {
    if (range[i++] != ShownRange::Beyond) continue;
    std::string quantity(key);
    std::replace(quantity.begin(), quantity.end(), '_', ' ');
    return refuse_beyond_float(inputs, quantity, bound);
  }
  return measures;
}

PyResult hypot_of(const PyValue& x, const PyValue& y) {
  const std::array<PyValue, 2> legs{x, y};
  return py_math_hypot(legs);
}

}  // namespace

// ---- sphere_measures ----

namespace {

constexpr BinderParam kSphereParams[] = {"radius"};

// The sphere's radius is scaled when it lies outside [2^-256, 2^256]:
// inside, no measure (a volume 4 pi r^3 / 3) nor any value on the way to it
// leaves the normal floats, and outside, the scaled sphere keeps them there,
// so that no power overflows on the way (4 pi r^3 before its division by 3,
// for radii from 2.4e102 to 3.5e102). Each measure is then scaled back by
// the power of its degree, rounded once.
constexpr int kSolidRange = 256;
constexpr Degree kSphereMeasures[] = {{"volume", 3}, {"surface_area", 2}};

template <class N>
void sphere_measures_values(ShownValues<N>& s) {
  const N r = s.number("radius");
  const N four_pi = 4.0 * pi_of<N>();
  s.value("volume", four_pi * (r * r * r) / 3.0);
  s.value("surface_area", four_pi * r * r);
}
// The check's relation: the volume against 4 pi r^3 / 3, and the surface as
// 3 V / r, which leave the floats for a large sphere.
template <class N>
void sphere_measures_relation(ShownCheck<N>& c) {
  const N r = c.number("radius");
  c.close(c.output("volume"), 4.0 * pi_of<N>() * (r * r * r) / 3.0);
  c.close(c.output("surface_area"), 3.0 * c.output("volume") / r);
}
constexpr ShownFormulas kSphereShown{sphere_measures_values<FloatBall>,
                                     sphere_measures_values<ExactNumber>,
                                     nullptr,
                                     {sphere_measures_relation<FloatBall>, sphere_measures_relation<ExactNumber>}};

}  // namespace

PyResult sphere_measures(PyValue radius) {
  const std::array<PyValue, 1> given{radius};
  PyResult measures = [&]() -> PyResult {
    PyValue r = TRY(require_positive(radius, text("radius")));
    const int k = figure_exponent({r}, kSolidRange);
    r = scaled_items(r, k);
    // ((4 pi) r^3) / 3, the cube a power; the surface squares by two products.
    const PyValue four_pi = TRY(py_mul(integer(4), pi()));
    const PyValue volume = TRY(py_truediv(TRY(py_mul(four_pi, TRY(py_pow(r, integer(3))))), integer(3)));
    const PyValue surface = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(4), pi())), r)), r));
    return scaled_entries(result_dict({{"volume", volume}, {"surface_area", surface}}), kSphereMeasures, -k);
  }();
  return within_float_range(std::move(measures), {kSphereShown, kSphereParams, given}, {"volume", "surface_area"},
                            "radius", msg::sphere_bound);
}

PyResult check_sphere_measures(PyValue inputs, PyValue outputs) {
  // The volume by the solve's formula, then the surface as 3 V / r with the
  // rounded volume.
  const PyValue v = TRY(item(outputs, "volume"));
  const PyValue four_pi = TRY(py_mul(integer(4), pi()));
  const PyValue cube = TRY(py_pow(TRY(item(inputs, "radius")), integer(3)));
  const PyValue v_ref = TRY(py_truediv(TRY(py_mul(four_pi, cube)), integer(3)));
  const PyValue s = TRY(item(outputs, "surface_area"));
  const PyValue s_ref =
      TRY(py_truediv(TRY(py_mul(integer(3), TRY(item(outputs, "volume")))), TRY(item(inputs, "radius"))));
  return max_rel_diff_of({{v, v_ref}, {s, s_ref}});
}

// ---- spherical_cap ----

namespace {

constexpr BinderParam kCapParams[] = {"radius", "height"};

// A height beyond the diameter on the decimals is no cap: the formulas give
// nothing.
template <class N>
void spherical_cap_values(ShownValues<N>& s) {
  const N R = s.number("radius"), h = s.number("height");
  const N gap = 2.0 * R - h;
  if (s.sign(gap) < 0) return;
  const N pi = pi_of<N>();
  s.value("volume", pi * h * h * (3.0 * R - h) / 3.0);
  s.value("cap_area", 2.0 * pi * R * h);
  s.value("base_radius", sqrt(h * gap));
}
// The check's relation: three times the volume against pi h^2 (3 R - h), the
// area against 2 pi R h, and the right triangle of the base radius, the
// centre's distance to the cutting plane and the radius.
template <class N>
void spherical_cap_relation(ShownCheck<N>& c) {
  const N R = c.number("radius"), h = c.number("height");
  const N pi = pi_of<N>();
  c.close(3.0 * c.output("volume"), pi * h * h * (3.0 * R - h));
  c.close(c.output("cap_area"), 2.0 * pi * R * h);
  c.close(square(c.output("base_radius")) + square(R - h), R * R);
}
constexpr ShownFormulas kCapShown{spherical_cap_values<FloatBall>,
                                  spherical_cap_values<ExactNumber>,
                                  nullptr,
                                  {spherical_cap_relation<FloatBall>, spherical_cap_relation<ExactNumber>}};

// Whether the doubles put the height within a few units in its last place
// of the diameter, where the decimals they print as may put it beyond
// (R 86.97610032864443, h 173.95220065728887: the doubles are h = 2R, the
// decimals 1e-14 apart): the float 2R - h is then no sign of theirs.
bool near_the_diameter(const PyValue& gap, const PyValue& h) {
  const std::optional<double> g = float_operand(gap), height = float_operand(h);
  return g && height && (*g <= 0x1p-40 * *height || *height < 0x1p-1000);
}

}  // namespace

PyResult spherical_cap(PyValue radius, PyValue height) {
  const std::array<PyValue, 2> given{radius, height};
  PyResult measures = [&]() -> PyResult {
    const PyValue R = TRY(require_positive(radius, text("radius")));
    const PyValue h = TRY(require_positive(height, text("height")));
    // A height equal to the diameter is the whole sphere.
    if (py_truthy(TRY(py_lt(TRY(py_mul(integer(2), R)), h)))) return refuse(std::string(msg::cap_too_high));
    const PyValue pi_h_h = TRY(py_mul(TRY(py_mul(pi(), h)), h));
    const PyValue three_r_minus_h = TRY(py_sub(TRY(py_mul(integer(3), R)), h));
    const PyValue volume = TRY(py_truediv(TRY(py_mul(pi_h_h, three_r_minus_h)), integer(3)));
    const PyValue cap_area = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), pi())), R)), h));
    const PyValue gap = TRY(py_sub(TRY(py_mul(integer(2), R)), h));
    if (near_the_diameter(gap, h) &&
        shown_ranges(kCapShown, ShownInputs(kCapParams, given), {"base_radius"}).front() == ShownRange::Absent)
      return refuse(std::string(msg::cap_too_high));
    const PyValue base_radius = TRY(sqrt_of(TRY(py_mul(h, gap))));
    return result_dict({{"volume", volume}, {"cap_area", cap_area}, {"base_radius", base_radius}});
  }();
  return within_float_range(std::move(measures), {kCapShown, kCapParams, given},
                            {"volume", "cap_area", "base_radius"}, "radius and height", msg::sphere_bound);
}

namespace {

PyResult check_spherical_cap(const PyValue& outputs, std::span<const PyValue> params) {
  const PyValue& R = params[0];
  const PyValue& h = params[1];
  // Three times the volume against the cap formula without its division.
  const PyValue v3 = TRY(py_mul(integer(3), TRY(item(outputs, "volume"))));
  const PyValue pi_h_h = TRY(py_mul(TRY(py_mul(pi(), h)), h));
  const PyValue v3_ref = TRY(py_mul(pi_h_h, TRY(py_sub(TRY(py_mul(integer(3), R)), h))));
  const PyValue a = TRY(item(outputs, "cap_area"));
  const PyValue a_ref = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), pi())), R)), h));
  // The base radius, the centre's distance to the cutting plane and the
  // sphere's radius form a right triangle.
  const PyValue b_sq = TRY(py_pow(TRY(item(outputs, "base_radius")), integer(2)));
  const PyValue d_sq = TRY(py_pow(TRY(py_sub(R, h)), integer(2)));
  const PyValue legs = TRY(py_add(b_sq, d_sq));
  const PyValue hyp = TRY(py_mul(R, R));
  return max_rel_diff_of({{v3, v3_ref}, {a, a_ref}, {legs, hyp}});
}

}  // namespace

PyValue make_check_spherical_cap(PyValue outputs) { return check_closure<2>(std::move(outputs), check_spherical_cap); }

PyResult run_check_spherical_cap(PyValue inputs, PyValue outputs) {
  const PyValue closure = make_check_spherical_cap(std::move(outputs));
  return call_check_closure<2>(closure, inputs, {"radius", "height"});
}

// ---- torus_measures ----

namespace {

constexpr BinderParam kTorusParams[] = {"major", "minor"};

template <class N>
void torus_measures_values(ShownValues<N>& s) {
  const N R = s.number("major"), r = s.number("minor");
  const N pi_sq = square(pi_of<N>());
  s.value("volume", 2.0 * pi_sq * R * r * r);
  s.value("surface_area", 4.0 * pi_sq * R * r);
}
// The check's relation: Pappus, the disc's area times its centre's path, and
// the surface as twice the volume over the tube radius.
template <class N>
void torus_measures_relation(ShownCheck<N>& c) {
  const N R = c.number("major"), r = c.number("minor");
  const N pi = pi_of<N>();
  c.close(c.output("volume"), pi * (r * r) * (2.0 * pi * R));
  c.close(c.output("surface_area"), 2.0 * c.output("volume") / r);
}
constexpr ShownFormulas kTorusShown{torus_measures_values<FloatBall>,
                                    torus_measures_values<ExactNumber>,
                                    nullptr,
                                    {torus_measures_relation<FloatBall>, torus_measures_relation<ExactNumber>}};

}  // namespace

PyResult torus_measures(PyValue major, PyValue minor) {
  const std::array<PyValue, 2> given{major, minor};
  PyResult measures = [&]() -> PyResult {
    const PyValue R = TRY(require_positive(major, text("major radius")));
    const PyValue r = TRY(require_positive(minor, text("minor radius")));
    // Equal radii (a horn torus) are refused too.
    if (py_truthy(TRY(py_le(R, r)))) return refuse(std::string(msg::torus_not_ring));
    // 2 pi^2 R r r, the tube radius squared by two products; pi^2 afresh for each.
    const PyValue two_pi_sq = TRY(py_mul(integer(2), TRY(py_pow(pi(), integer(2)))));
    const PyValue volume = TRY(py_mul(TRY(py_mul(TRY(py_mul(two_pi_sq, R)), r)), r));
    const PyValue four_pi_sq = TRY(py_mul(integer(4), TRY(py_pow(pi(), integer(2)))));
    const PyValue surface = TRY(py_mul(TRY(py_mul(four_pi_sq, R)), r));
    return result_dict({{"volume", volume}, {"surface_area", surface}});
  }();
  return within_float_range(std::move(measures), {kTorusShown, kTorusParams, given}, {"volume", "surface_area"},
                            "major radius", msg::torus_bound);
}

PyResult check_torus_measures(PyValue inputs, PyValue outputs) {
  // Pappus: the disc's area, and its circumference, times the path 2 pi R of
  // its centre; the area as twice the rounded volume over the tube radius.
  const PyValue v = TRY(item(outputs, "volume"));
  const PyValue disc = TRY(py_mul(pi(), TRY(py_pow(TRY(item(inputs, "minor")), integer(2)))));
  const PyValue path = TRY(py_mul(TRY(py_mul(integer(2), pi())), TRY(item(inputs, "major"))));
  const PyValue v_ref = TRY(py_mul(disc, path));
  const PyValue s = TRY(item(outputs, "surface_area"));
  const PyValue s_ref =
      TRY(py_truediv(TRY(py_mul(integer(2), TRY(item(outputs, "volume")))), TRY(item(inputs, "minor"))));
  return max_rel_diff_of({{v, v_ref}, {s, s_ref}});
}

// ---- cylinder_measures ----

namespace {

constexpr BinderParam kRoundParams[] = {"radius", "height"};

template <class N>
void cylinder_measures_values(ShownValues<N>& s) {
  const N r = s.number("radius"), h = s.number("height");
  const N pi = pi_of<N>();
  s.value("volume", pi * r * r * h);
  s.value("lateral_area", 2.0 * pi * r * h);
  s.value("total_area", 2.0 * pi * r * (r + h));
}
constexpr ShownFormulas kCylinderShown{cylinder_measures_values<FloatBall>, cylinder_measures_values<ExactNumber>};

}  // namespace

PyResult cylinder_measures(PyValue radius, PyValue height) {
  const std::array<PyValue, 2> given{radius, height};
  PyResult measures = [&]() -> PyResult {
    const PyValue r = TRY(require_positive(radius, text("radius")));
    const PyValue h = TRY(require_positive(height, text("height")));
    const PyValue volume = TRY(py_mul(TRY(py_mul(TRY(py_mul(pi(), r)), r)), h));
    const PyValue lateral = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), pi())), r)), h));
    // The factored 2 pi r (r + h), not the lateral area plus the bases: the
    // check adds those.
    const PyValue two_pi_r = TRY(py_mul(TRY(py_mul(integer(2), pi())), r));
    const PyValue total = TRY(py_mul(two_pi_r, TRY(py_add(r, h))));
    return result_dict({{"volume", volume}, {"lateral_area", lateral}, {"total_area", total}});
  }();
  return within_float_range(std::move(measures), {kCylinderShown, kRoundParams, given},
                            {"volume", "lateral_area", "total_area"}, "radius and height", msg::cylinder_bound);
}

PyResult check_cylinder_measures(PyValue inputs, PyValue outputs) {
  const PyValue v = TRY(item(outputs, "volume"));
  const PyValue r_sq = TRY(py_pow(TRY(item(inputs, "radius")), integer(2)));
  const PyValue v_ref = TRY(py_mul(TRY(py_mul(pi(), r_sq)), TRY(item(inputs, "height"))));
  const PyValue l = TRY(item(outputs, "lateral_area"));
  const PyValue l_ref =
      TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), pi())), TRY(item(inputs, "radius")))), TRY(item(inputs, "height"))));
  // The total as the rounded lateral area plus the two bases.
  const PyValue t = TRY(item(outputs, "total_area"));
  const PyValue lateral = TRY(item(outputs, "lateral_area"));
  const PyValue bases = TRY(py_mul(TRY(py_mul(integer(2), pi())), TRY(py_pow(TRY(item(inputs, "radius")), integer(2)))));
  const PyValue t_ref = TRY(py_add(lateral, bases));
  return max_rel_diff_of({{v, v_ref}, {l, l_ref}, {t, t_ref}});
}

// ---- cone_measures ----

namespace {

template <class N>
void cone_measures_values(ShownValues<N>& s) {
  const N r = s.number("radius"), h = s.number("height");
  const N pi = pi_of<N>();
  const N l = hypot2(r, h);
  s.value("volume", pi * r * r * h / 3.0);
  s.value("slant_height", l);
  s.value("lateral_area", pi * r * l);
  s.value("total_area", pi * r * (r + l));
}
// The check's relation: three times the volume against pi r^2 h, the slant
// height squared against the legs' squares, and the areas from the slant
// height and the lateral area.
template <class N>
void cone_measures_relation(ShownCheck<N>& c) {
  const N r = c.number("radius"), h = c.number("height");
  const N pi = pi_of<N>();
  const N slant = c.output("slant_height");
  c.close(3.0 * c.output("volume"), pi * (r * r) * h);
  c.close(square(slant), r * r + h * h);
  c.close(c.output("lateral_area"), pi * r * slant);
  c.close(c.output("total_area"), c.output("lateral_area") + pi * (r * r));
}
constexpr ShownFormulas kConeShown{cone_measures_values<FloatBall>,
                                   cone_measures_values<ExactNumber>,
                                   nullptr,
                                   {cone_measures_relation<FloatBall>, cone_measures_relation<ExactNumber>}};

}  // namespace

PyResult cone_measures(PyValue radius, PyValue height) {
  const std::array<PyValue, 2> given{radius, height};
  PyResult measures = [&]() -> PyResult {
    const PyValue r = TRY(require_positive(radius, text("radius")));
    const PyValue h = TRY(require_positive(height, text("height")));
    const PyValue l = TRY(hypot_of(r, h));
    const PyValue volume = TRY(py_truediv(TRY(py_mul(TRY(py_mul(TRY(py_mul(pi(), r)), r)), h)), integer(3)));
    const PyValue lateral = TRY(py_mul(TRY(py_mul(pi(), r)), l));
    const PyValue pi_r = TRY(py_mul(pi(), r));
    const PyValue total = TRY(py_mul(pi_r, TRY(py_add(r, l))));
    return result_dict({{"volume", volume}, {"slant_height", l}, {"lateral_area", lateral}, {"total_area", total}});
  }();
  return within_float_range(std::move(measures), {kConeShown, kRoundParams, given},
                            {"volume", "slant_height", "lateral_area", "total_area"}, "radius and height",
                            msg::cone_bound);
}

PyResult check_cone_measures(PyValue inputs, PyValue outputs) {
  const PyValue v3 = TRY(py_mul(TRY(item(outputs, "volume")), integer(3)));
  const PyValue r_sq = TRY(py_pow(TRY(item(inputs, "radius")), integer(2)));
  const PyValue v3_ref = TRY(py_mul(TRY(py_mul(pi(), r_sq)), TRY(item(inputs, "height"))));
  const PyValue l_sq = TRY(py_pow(TRY(item(outputs, "slant_height")), integer(2)));
  const PyValue legs = TRY(py_add(TRY(py_pow(TRY(item(inputs, "radius")), integer(2))),
                                  TRY(py_pow(TRY(item(inputs, "height")), integer(2)))));
  // The areas from the rounded slant height and the rounded lateral area.
  const PyValue lat = TRY(item(outputs, "lateral_area"));
  const PyValue lat_ref =
      TRY(py_mul(TRY(py_mul(pi(), TRY(item(inputs, "radius")))), TRY(item(outputs, "slant_height"))));
  const PyValue t = TRY(item(outputs, "total_area"));
  const PyValue lateral = TRY(item(outputs, "lateral_area"));
  const PyValue t_ref = TRY(py_add(lateral, TRY(py_mul(pi(), TRY(py_pow(TRY(item(inputs, "radius")), integer(2)))))));
  return max_rel_diff_of({{v3, v3_ref}, {l_sq, legs}, {lat, lat_ref}, {t, t_ref}});
}

// ---- frustum_measures ----

namespace {

constexpr BinderParam kFrustumParams[] = {"r1", "r2", "height"};

template <class N>
void frustum_measures_values(ShownValues<N>& s) {
  const N a = s.number("r1"), b = s.number("r2"), h = s.number("height");
  const N pi = pi_of<N>();
  const N slant = hypot2(h, a - b);
  s.value("volume", pi * h * (a * a + a * b + b * b) / 3.0);
  s.value("slant_height", slant);
  s.value("lateral_area", pi * (a + b) * slant);
  s.value("total_area", pi * ((a + b) * slant + a * a + b * b));
}
// The check's relation: three times the volume, the slant height squared
// against the height and the radii's difference, the lateral area from the
// slant height, and the total as the lateral area plus both bases.
template <class N>
void frustum_measures_relation(ShownCheck<N>& c) {
  const N a = c.number("r1"), b = c.number("r2"), h = c.number("height");
  const N pi = pi_of<N>();
  const N slant = c.output("slant_height");
  c.close(3.0 * c.output("volume"), pi * h * (a * a + a * b + b * b));
  c.close(square(slant), h * h + square(a - b));
  c.close(c.output("lateral_area"), pi * (a + b) * slant);
  c.close(c.output("total_area"), c.output("lateral_area") + pi * (a * a + b * b));
}
constexpr ShownFormulas kFrustumShown{frustum_measures_values<FloatBall>,
                                      frustum_measures_values<ExactNumber>,
                                      nullptr,
                                      {frustum_measures_relation<FloatBall>, frustum_measures_relation<ExactNumber>}};

}  // namespace

PyResult frustum_measures(PyValue r1, PyValue r2, PyValue height) {
  const std::array<PyValue, 3> given{r1, r2, height};
  PyResult measures = [&]() -> PyResult {
    const PyValue a = TRY(require_positive(r1, text("r1")));
    const PyValue b = TRY(require_positive(r2, text("r2")));
    const PyValue h = TRY(require_positive(height, text("height")));
    // The signed difference: either radius may be the larger.
    const PyValue s = TRY(hypot_of(h, TRY(py_sub(a, b))));
    // pi h (r1 r1 + r1 r2 + r2 r2) / 3, the squares as products.
    const PyValue t1 = TRY(py_mul(pi(), h));
    const PyValue t4 = TRY(py_add(TRY(py_mul(a, a)), TRY(py_mul(a, b))));
    const PyValue t6 = TRY(py_add(t4, TRY(py_mul(b, b))));
    const PyValue volume = TRY(py_truediv(TRY(py_mul(t1, t6)), integer(3)));
    const PyValue lateral = TRY(py_mul(TRY(py_mul(pi(), TRY(py_add(a, b)))), s));
    // One factor pi over the lateral term and both bases; the check instead
    // adds the bases to the rounded lateral area.
    const PyValue u2 = TRY(py_mul(TRY(py_add(a, b)), s));
    const PyValue u4 = TRY(py_add(u2, TRY(py_mul(a, a))));
    const PyValue u6 = TRY(py_add(u4, TRY(py_mul(b, b))));
    const PyValue total = TRY(py_mul(pi(), u6));
    return result_dict({{"volume", volume}, {"slant_height", s}, {"lateral_area", lateral}, {"total_area", total}});
  }();
  return within_float_range(std::move(measures), {kFrustumShown, kFrustumParams, given},
                            {"volume", "slant_height", "lateral_area", "total_area"}, "r1, r2 and height",
                            msg::frustum_bound);
}

namespace {

PyResult check_frustum_measures(const PyValue& outputs, std::span<const PyValue> params) {
  const PyValue& r1 = params[0];
  const PyValue& r2 = params[1];
  const PyValue& h = params[2];
  const PyValue v3 = TRY(py_mul(integer(3), TRY(item(outputs, "volume"))));
  const PyValue t1 = TRY(py_mul(pi(), h));
  const PyValue t4 = TRY(py_add(TRY(py_mul(r1, r1)), TRY(py_mul(r1, r2))));
  const PyValue t6 = TRY(py_add(t4, TRY(py_mul(r2, r2))));
  const PyValue v3_ref = TRY(py_mul(t1, t6));
  const PyValue s_sq = TRY(py_pow(TRY(item(outputs, "slant_height")), integer(2)));
  const PyValue s_sq_ref = TRY(py_add(TRY(py_mul(h, h)), TRY(py_pow(TRY(py_sub(r1, r2)), integer(2)))));
  const PyValue lat = TRY(item(outputs, "lateral_area"));
  const PyValue lat_ref = TRY(py_mul(TRY(py_mul(pi(), TRY(py_add(r1, r2)))), TRY(item(outputs, "slant_height"))));
  const PyValue t = TRY(item(outputs, "total_area"));
  const PyValue lateral = TRY(item(outputs, "lateral_area"));
  const PyValue bases = TRY(py_mul(pi(), TRY(py_add(TRY(py_mul(r1, r1)), TRY(py_mul(r2, r2))))));
  const PyValue t_ref = TRY(py_add(lateral, bases));
  return max_rel_diff_of({{v3, v3_ref}, {s_sq, s_sq_ref}, {lat, lat_ref}, {t, t_ref}});
}

}  // namespace

PyValue make_check_frustum_measures(PyValue outputs) {
  return check_closure<3>(std::move(outputs), check_frustum_measures);
}

PyResult run_check_frustum_measures(PyValue inputs, PyValue outputs) {
  const PyValue closure = make_check_frustum_measures(std::move(outputs));
  return call_check_closure<3>(closure, inputs, {"r1", "r2", "height"});
}

// ---- spheroid_measures ----

namespace {

constexpr BinderParam kSpheroidParams[] = {"a", "c"};

// The surface by the closed forms in the axis ratio q < 1 and e = sqrt(1 -
// q^2), written where no step loses what the exact value keeps: oblate (q =
// c / a) 2 pi a^2 (1 + q^2 / e log((1 + e) / q)), as 1 - e^2 = q^2 and
// atanh e = log((1 + e) / q); prolate (q = a / c) 2 pi a^2 (1 + c / (a e)
// atan2(e, q)), as asin e = atan2(e, q); the shape by the exact comparison
// of the radii.
template <class N>
void spheroid_measures_values(ShownValues<N>& s) {
  const N a = s.number("a"), c = s.number("c");
  const N pi = pi_of<N>();
  const N two_pi_a_a = 2.0 * pi * a * a;
  const int side = s.sign(a - c);
  if (side == 0) {
    s.value("surface_area", 4.0 * pi * a * a);
  } else if (side > 0) {
    const N q = c / a;
    const N e = sqrt(1.0 - q * q);
    s.value("surface_area", two_pi_a_a * (1.0 + q * q / e * log((1.0 + e) / q)));
  } else {
    const N q = a / c;
    const N e = sqrt(1.0 - q * q);
    s.value("surface_area", two_pi_a_a * (1.0 + c / (a * e) * atan2(e, q)));
  }
  s.value("volume", 4.0 * pi * a * a * c / 3.0);
  s.label("shape", side == 0 ? "sphere" : side > 0 ? "oblate" : "prolate");
}
// The check's relation: the surface against composite Simpson's rule with
// 4096 intervals over the meridian x = a cos t, z = c sin t, t in [-pi/2,
// pi/2] (the nodes in degrees, -90 + 180 k / 4096, each sine and cosine
// exact), and the volume against its closed form. The rule's own error stands
// as the check's: a spheroid too flat for 4096 intervals is refused.
template <class N>
void spheroid_measures_relation(ShownCheck<N>& c) {
  const N a = c.number("a"), cc = c.number("c");
  constexpr std::int64_t kIntervals = 4096;
  N sum = 0.0;
  for (std::int64_t k = 0; k <= kIntervals; ++k) {
    const Turn<N> t = turn_of_degrees(N(-90.0) + N(180.0 * static_cast<double>(k) / kIntervals));
    const double w = k == 0 || k == kIntervals ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
    sum = sum + w * (t.cos * sqrt(square(a * t.sin) + square(cc * t.cos)));
  }
  const N pi = pi_of<N>();
  const N h = pi / static_cast<double>(kIntervals);
  c.close(c.output("surface_area"), 2.0 * pi * a * sum * h / 3.0);
  c.close(c.output("volume"), 4.0 * pi * a * a * cc / 3.0);
}
constexpr ShownFormulas kSpheroidShown{spheroid_measures_values<FloatBall>,
                                       spheroid_measures_values<ExactNumber>,
                                       nullptr,
                                       {spheroid_measures_relation<FloatBall>, spheroid_measures_relation<ExactNumber>}};

}  // namespace

PyResult spheroid_measures(PyValue a_in, PyValue c_in) {
  const std::array<PyValue, 2> given{a_in, c_in};
  const PyValue a = TRY(require_positive(a_in, text("a")));
  const PyValue c = TRY(require_positive(c_in, text("c")));
  const PyValue one = integer(1);
  PyValue surface;
  // The shape by exact comparisons of the two radii.
  if (py_eq(a, c)) {
    surface = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(4), pi())), a)), a));
  } else if (py_truthy(TRY(py_lt(c, a)))) {
    const PyValue q = TRY(py_truediv(c, a));
    const PyValue e = TRY(sqrt_of(TRY(py_sub(one, TRY(py_pow(q, integer(2)))))));
    const PyValue t1 = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), pi())), a)), a));
    PyValue t5;
    if (py_eq(e, one)) {
      // A polar radius below about 7.45e-9 a makes e exactly 1.0, where
      // atanh has no value. Then 1 - e^2 is q^2 and atanh(e) = log((1 + e) /
      // q) = log(2) - log(q): the term is below 5e-14 of the surface, and
      // taken from q itself; for a ratio q that is 0 as a float (radii more
      // than 2^1074 apart) it is below 2^-2000, and 0.
      if (py_eq(q, integer(0))) {
        t5 = num(0.0);
      } else {
        const PyValue log_ratio = TRY(py_sub(TRY(py_math_call("log", num(2.0))), TRY(py_math_call("log", q))));
        t5 = TRY(py_mul(TRY(py_mul(q, q)), log_ratio));
      }
    } else {
      const PyValue t2 = TRY(py_mul(e, e));
      const PyValue t3 = TRY(py_truediv(TRY(py_sub(one, t2)), e));
      const PyValue t4 = TRY(py_math_call("atanh", e));
      t5 = TRY(py_mul(t3, t4));
    }
    surface = TRY(py_mul(t1, TRY(py_add(one, t5))));
  } else {
    // Prolate: asin(1.0) is finite, so no slenderness is refused.
    const PyValue q = TRY(py_truediv(a, c));
    const PyValue e = TRY(sqrt_of(TRY(py_sub(one, TRY(py_pow(q, integer(2)))))));
    const PyValue t1 = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), pi())), a)), a));
    const PyValue t3 = TRY(py_truediv(c, TRY(py_mul(a, e))));
    const PyValue t4 = TRY(py_math_call("asin", e));
    surface = TRY(py_mul(t1, TRY(py_add(one, TRY(py_mul(t3, t4))))));
  }
  const PyValue four_pi_a_a = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(4), pi())), a)), a));
  const PyValue volume = TRY(py_truediv(TRY(py_mul(four_pi_a_a, c)), integer(3)));
  const PyResult measures = result_dict({{"surface_area", surface}, {"volume", volume}});
  TRY(within_float_range(measures, {kSpheroidShown, kSpheroidParams, given}, {"surface_area", "volume"}, "a and c",
                         msg::spheroid_bound));
  // The comparisons are made again for the shape's name.
  std::string_view shape = "prolate";
  if (py_eq(a, c)) {
    shape = "sphere";
  } else if (py_truthy(TRY(py_lt(c, a)))) {
    shape = "oblate";
  }
  return result_dict({{"surface_area", surface}, {"volume", volume}, {"shape", text(shape)}});
}

namespace {

// The integrand of the surface of revolution: the meridian x = a cos t,
// z = c sin t for t in [-pi/2, pi/2], with the factor a of x(t) taken out, so
// that the surface is 2 pi a times its integral.
PyResult spheroid_measures_nested1(const PyValue& a, const PyValue& c, const PyValue& t) {
  const PyValue cos_t = TRY(py_math_call("cos", t));
  const PyValue x_sq = TRY(py_pow(TRY(py_mul(a, TRY(py_math_call("sin", t)))), integer(2)));
  const PyValue z_sq = TRY(py_pow(TRY(py_mul(c, TRY(py_math_call("cos", t)))), integer(2)));
  const PyValue root = TRY(sqrt_of(TRY(py_add(x_sq, z_sq))));
  return py_mul(cos_t, root);
}

constexpr std::int64_t kSimpsonIntervals = 4096;
// The counted steps of one node: its t (a quotient, a product, a sum), the
// integrand (two products, a sum and a product) and its weight.
constexpr std::uint64_t kStepsPerSimpsonNode = (3 + 4 + 1) * kOperatorSteps;

// The Simpson nodes t_k = ((-pi) / 2) + k h, h = pi / 4096, with math.sin and
// math.cos of each: the same for every spheroid, so they are made once. The
// nodes are the counted loop's doubles; the sines and cosines are the
// runtime's own functions on them.
struct SimpsonNodes {
  std::vector<double> sin, cos;
};

const SimpsonNodes& simpson_nodes() {
  static const SimpsonNodes nodes = [] {
    SimpsonNodes made;
    const double pi_value = pi().as_float();
    const double h = pi_value / static_cast<double>(kSimpsonIntervals);
    for (std::int64_t k = 0; k <= kSimpsonIntervals; ++k) {
      const PyValue t = num(-pi_value / 2.0 + static_cast<double>(k) * h);
      made.sin.push_back(py_math_call("sin", t).value().as_float());
      made.cos.push_back(py_math_call("cos", t).value().as_float());
    }
    return made;
  }();
  return nodes;
}

// The Simpson loop below natively: at each node the weighted integrand
// w * (cos t * sqrt((a sin t) ** 2 + (c cos t) ** 2)) by the same IEEE
// operations on the same operands (the squares by the power's value), and
// their math.fsum. None when the stretches are off, when a or c is neither a
// float nor an int, or when a value is not finite (a square that overflows,
// an infinite radius), which the counted loop then meets as it always did.
// Takes no work step.
std::optional<double> simpson_sum_native(const PyValue& a_value, const PyValue& c_value) {
  if (!native_stretches) return std::nullopt;
  const std::optional<double> a = float_operand(a_value);
  const std::optional<double> c = float_operand(c_value);
  if (!a || !c) return std::nullopt;
  const SimpsonNodes& nodes = simpson_nodes();
  const std::size_t count = nodes.sin.size();
  const auto x_sq = std::make_unique_for_overwrite<double[]>(count);
  const auto z_sq = std::make_unique_for_overwrite<double[]>(count);
  if (!scaled_squares(*a, nodes.sin, {x_sq.get(), count}) || !scaled_squares(*c, nodes.cos, {z_sq.get(), count})) {
    return std::nullopt;
  }
  double* samples = x_sq.get();  // each sample replaces its square
  for (std::size_t k = 0; k < count; ++k) {
    const double w = k == 0 || k == count - 1 ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
    samples[k] = w * (nodes.cos[k] * std::sqrt(x_sq[k] + z_sq[k]));
    if (!std::isfinite(samples[k])) return std::nullopt;
  }
  return float_fsum({samples, count});
}

// The larger relative difference of the rounded surface against the check's
// surface and of the rounded volume against its closed form 4 pi a a c / 3.
PyResult spheroid_residual(const PyValue& a, const PyValue& c, const PyValue& outputs, const PyValue& surface_check) {
  const PyValue four_pi_a_a = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(4), pi())), a)), a));
  const PyValue volume_check = TRY(py_truediv(TRY(py_mul(four_pi_a_a, c)), integer(3)));
  const PyValue d_surface = TRY(rel_diff(TRY(item(outputs, "surface_area")), surface_check));
  const PyValue d_volume = TRY(rel_diff(TRY(item(outputs, "volume")), volume_check));
  const std::array<PyValue, 2> both{d_surface, d_volume};
  return py_min_max(both, true);
}

// The answer before scoring: the larger relative difference of the rounded
// surface against composite Simpson's rule with 4096 intervals and of the
// rounded volume against its closed form.
PyResult spheroid_check_answer(const PyValue& inputs, const PyValue& outputs) {
  const PyValue a = TRY(item(inputs, "a"));
  const PyValue c = TRY(item(inputs, "c"));
  const PyValue n = integer(kSimpsonIntervals);
  const PyValue h = TRY(py_truediv(pi(), n));
  // The samples' one exactly rounded sum: the order of the terms does not
  // matter.
  PyValue s;
  if (const std::optional<double> sum = simpson_sum_native(a, c);
      sum && take_work(kStepsPerSimpsonNode * (kSimpsonIntervals + 1))) {
    s = num(*sum);
  } else {
    const PyValue f = py_function_new([a, c](std::span<const PyValue> args) -> PyResult {
      return spheroid_measures_nested1(a, c, args.empty() ? PyValue() : args[0]);
    });
    const PyValue ends = tuple_of({integer(0), n});
    std::vector<PyValue> samples;
    samples.reserve(kSimpsonIntervals + 1);
    for (std::int64_t k = 0; k <= kSimpsonIntervals; ++k) {
      const PyValue i = integer(k);
      // Weights 1 at the ends, 4 at odd and 2 at even interior nodes.
      std::int64_t w = 2;
      if (py_truthy(TRY(py_contains(ends, i)))) {
        w = 1;
      } else if (py_truthy(TRY(py_mod(i, integer(2))))) {
        w = 4;
      }
      // ((-pi) / 2) + i h, the first term computed afresh at every node.
      const PyValue node = TRY(py_add(TRY(py_truediv(TRY(py_neg(pi())), integer(2))), TRY(py_mul(i, h))));
      const std::array<PyValue, 1> args{node};
      samples.push_back(TRY(py_mul(integer(w), TRY(py_call(f, args)))));
    }
    s = TRY(py_math_fsum(list_of(std::move(samples))));
  }
  const PyValue two_pi_a_s = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), pi())), a)), s));
  const PyValue surface_check = TRY(py_truediv(TRY(py_mul(two_pi_a_s, h)), integer(3)));
  return spheroid_residual(a, c, outputs, surface_check);
}

// A check's answer scored by the common rule; only the work limit's
// Unsupported error (or a float() that fails) leaves it as an error.
PyResult score_spheroid_answer(PyResult r) {
  if (r.is_error()) {
    if (r.error().kind == PyErrorKind::Unsupported) return r;
    return num(1.0);
  }
  const PyValue answer = r.release_value();
  if (answer.is_bool()) return num(answer.as_bool() ? 0.0 : 1.0);
  if (answer.is_none()) return num(1.0);
  const PyValue f = TRY(py_float(answer));
  const double x = f.as_float();
  return num(x == x ? x : 1.0);
}

}  // namespace

PyResult check_spheroid_measures(PyValue inputs, PyValue outputs) {
  return score_spheroid_answer(spheroid_check_answer(inputs, outputs));
}

// ---- cuboid_measures ----

namespace {

constexpr BinderParam kBoxParams[] = {"length", "width", "height"};

template <class N>
void cuboid_measures_values(ShownValues<N>& s) {
  const N l = s.number("length"), w = s.number("width"), h = s.number("height");
  s.value("volume", l * w * h);
  s.value("surface_area", 2.0 * (l * w + l * h + w * h));
  s.value("space_diagonal", sqrt(l * l + w * w + h * h));
}
// The check's relation: the volume and the faces afresh, the diagonal
// compared squared.
template <class N>
void cuboid_measures_relation(ShownCheck<N>& c) {
  const N l = c.number("length"), w = c.number("width"), h = c.number("height");
  c.close(c.output("volume"), l * w * h);
  c.close(c.output("surface_area"), 2.0 * (l * w + l * h + w * h));
  c.close(square(c.output("space_diagonal")), l * l + w * w + h * h);
}
constexpr ShownFormulas kCuboidShown{cuboid_measures_values<FloatBall>,
                                     cuboid_measures_values<ExactNumber>,
                                     nullptr,
                                     {cuboid_measures_relation<FloatBall>, cuboid_measures_relation<ExactNumber>}};

}  // namespace

PyResult cuboid_measures(PyValue length, PyValue width, PyValue height) {
  const std::array<PyValue, 3> given{length, width, height};
  PyResult measures = [&]() -> PyResult {
    const PyValue l = TRY(require_positive(length, text("length")));
    const PyValue w = TRY(require_positive(width, text("width")));
    const PyValue h = TRY(require_positive(height, text("height")));
    const PyValue volume = TRY(py_mul(TRY(py_mul(l, w)), h));
    const PyValue faces = TRY(py_add(TRY(py_add(TRY(py_mul(l, w)), TRY(py_mul(l, h)))), TRY(py_mul(w, h))));
    const PyValue surface = TRY(py_mul(integer(2), faces));
    // Squares as products, the diagonal from their sum, not a scaled norm.
    const PyValue sum_sq = TRY(py_add(TRY(py_add(TRY(py_mul(l, l)), TRY(py_mul(w, w)))), TRY(py_mul(h, h))));
    const PyValue diagonal = TRY(sqrt_of(sum_sq));
    return result_dict({{"volume", volume}, {"surface_area", surface}, {"space_diagonal", diagonal}});
  }();
  return within_float_range(std::move(measures), {kCuboidShown, kBoxParams, given},
                            {"volume", "surface_area", "space_diagonal"}, "length, width and height",
                            msg::cuboid_bound);
}

PyResult check_cuboid_measures(PyValue inputs, PyValue outputs) {
  const PyValue v = TRY(item(outputs, "volume"));
  const PyValue v_ref = TRY(py_mul(TRY(py_mul(TRY(item(inputs, "length")), TRY(item(inputs, "width")))),
                                   TRY(item(inputs, "height"))));
  const PyValue s = TRY(item(outputs, "surface_area"));
  const PyValue lw = TRY(py_mul(TRY(item(inputs, "length")), TRY(item(inputs, "width"))));
  const PyValue lh = TRY(py_mul(TRY(item(inputs, "length")), TRY(item(inputs, "height"))));
  const PyValue lw_lh = TRY(py_add(lw, lh));
  const PyValue wh = TRY(py_mul(TRY(item(inputs, "width")), TRY(item(inputs, "height"))));
  const PyValue s_ref = TRY(py_mul(integer(2), TRY(py_add(lw_lh, wh))));
  // The diagonal compared squared, every square a power.
  const PyValue d_sq = TRY(py_pow(TRY(item(outputs, "space_diagonal")), integer(2)));
  const PyValue l_sq = TRY(py_pow(TRY(item(inputs, "length")), integer(2)));
  const PyValue w_sq = TRY(py_pow(TRY(item(inputs, "width")), integer(2)));
  const PyValue lw_sq = TRY(py_add(l_sq, w_sq));
  const PyValue h_sq = TRY(py_pow(TRY(item(inputs, "height")), integer(2)));
  const PyValue d_sq_ref = TRY(py_add(lw_sq, h_sq));
  return max_rel_diff_of({{v, v_ref}, {s, s_ref}, {d_sq, d_sq_ref}});
}

// ---- pyramid_measures ----

namespace {

template <class N>
void pyramid_measures_values(ShownValues<N>& s) {
  const N l = s.number("length"), w = s.number("width"), h = s.number("height");
  const N lateral = l * hypot2(h, w / 2.0) + w * hypot2(h, l / 2.0);
  s.value("volume", l * w * h / 3.0);
  s.value("lateral_area", lateral);
  s.value("total_area", lateral + l * w);
}
// The check's relation: three times the volume, the total as the lateral
// area plus the base, and the four triangles by their square roots.
template <class N>
void pyramid_measures_relation(ShownCheck<N>& c) {
  const N l = c.number("length"), w = c.number("width"), h = c.number("height");
  const auto face_pair = [&h](const N& side, const N& other) {
    return 2.0 * (0.5 * side * sqrt(h * h + other * other / 4.0));
  };
  c.close(3.0 * c.output("volume"), l * w * h);
  c.close(c.output("total_area"), c.output("lateral_area") + l * w);
  c.close(c.output("lateral_area"), face_pair(l, w) + face_pair(w, l));
}
constexpr ShownFormulas kPyramidShown{pyramid_measures_values<FloatBall>,
                                      pyramid_measures_values<ExactNumber>,
                                      nullptr,
                                      {pyramid_measures_relation<FloatBall>, pyramid_measures_relation<ExactNumber>}};

}  // namespace

PyResult pyramid_measures(PyValue length, PyValue width, PyValue height) {
  const std::array<PyValue, 3> given{length, width, height};
  PyResult measures = [&]() -> PyResult {
    const PyValue l = TRY(require_positive(length, text("length")));
    const PyValue w = TRY(require_positive(width, text("width")));
    const PyValue h = TRY(require_positive(height, text("height")));
    // The two faces on the sides of length l rise over half the width, and
    // the other two over half the length.
    const PyValue faces_l = TRY(py_mul(l, TRY(hypot_of(h, TRY(py_truediv(w, integer(2)))))));
    const PyValue faces_w = TRY(py_mul(w, TRY(hypot_of(h, TRY(py_truediv(l, integer(2)))))));
    const PyValue lateral = TRY(py_add(faces_l, faces_w));
    const PyValue volume = TRY(py_truediv(TRY(py_mul(TRY(py_mul(l, w)), h)), integer(3)));
    // The base is added to the unrounded lateral area.
    const PyValue total = TRY(py_add(lateral, TRY(py_mul(l, w))));
    return result_dict({{"volume", volume}, {"lateral_area", lateral}, {"total_area", total}});
  }();
  return within_float_range(std::move(measures), {kPyramidShown, kBoxParams, given},
                            {"volume", "lateral_area", "total_area"}, "length, width and height", msg::pyramid_bound);
}

namespace {

// Half the base times the slant height, twice: the two triangles standing on
// one pair of opposite sides of length `side`, whose slant spans the height
// and half the other side.
PyResult pyramid_face_pair(const PyValue& side, const PyValue& other, const PyValue& h) {
  const PyValue half_side = TRY(py_mul(num(0.5), side));
  const PyValue h_sq = TRY(py_mul(h, h));
  const PyValue quarter = TRY(py_truediv(TRY(py_mul(other, other)), integer(4)));
  const PyValue slant = TRY(sqrt_of(TRY(py_add(h_sq, quarter))));
  return py_mul(integer(2), TRY(py_mul(half_side, slant)));
}

PyResult check_pyramid_measures(const PyValue& outputs, std::span<const PyValue> params) {
  const PyValue& l = params[0];
  const PyValue& w = params[1];
  const PyValue& h = params[2];
  const PyValue v3 = TRY(py_mul(integer(3), TRY(item(outputs, "volume"))));
  const PyValue v3_ref = TRY(py_mul(TRY(py_mul(l, w)), h));
  const PyValue t = TRY(item(outputs, "total_area"));
  const PyValue t_ref = TRY(py_add(TRY(item(outputs, "lateral_area")), TRY(py_mul(l, w))));
  // The four triangles by their square roots, where the solve takes hypot.
  const PyValue lat = TRY(item(outputs, "lateral_area"));
  const PyValue t_l = TRY(pyramid_face_pair(l, w, h));
  const PyValue t_w = TRY(pyramid_face_pair(w, l, h));
  const PyValue lat_ref = TRY(py_add(t_l, t_w));
  return max_rel_diff_of({{v3, v3_ref}, {t, t_ref}, {lat, lat_ref}});
}

}  // namespace

PyValue make_check_pyramid_measures(PyValue outputs) {
  return check_closure<3>(std::move(outputs), check_pyramid_measures);
}

PyResult run_check_pyramid_measures(PyValue inputs, PyValue outputs) {
  const PyValue closure = make_check_pyramid_measures(std::move(outputs));
  return call_check_closure<3>(closure, inputs, {"length", "width", "height"});
}

// ---- regular_prism ----

namespace {

constexpr BinderParam kPrismParams[] = {"n", "side", "height"};

template <class N>
void regular_prism_values(ShownValues<N>& s) {
  const N n = s.number("n"), side = s.number("side"), height = s.number("height");
  const N base = n * side * side / (4.0 * tan(pi_of<N>() / n));
  s.value("volume", base * height);
  s.value("lateral_area", n * side * height);
  s.value("total_area", n * side * height + 2.0 * base);
  s.value("base_area", base);
}
constexpr ShownFormulas kPrismShown{regular_prism_values<FloatBall>, regular_prism_values<ExactNumber>};

}  // namespace

PyResult regular_prism(PyValue n_in, PyValue side_in, PyValue height_in) {
  const std::array<PyValue, 3> given{n_in, side_in, height_in};
  PyValue n = std::move(n_in);
  // A float n must hold a whole number; int() refuses a NaN (Value) and an
  // infinity (Overflow, which computes nothing).
  if (n.is_float()) {
    if (!py_eq(n, TRY(py_int(n)))) return refuse(std::string(msg::prism_n_not_whole));
    n = TRY(py_int(n));
  }
  if (py_truthy(TRY(py_lt(n, integer(3)))) || py_truthy(TRY(py_lt(integer(200), n))))
    return refuse(std::string(msg::prism_n_range));
  PyResult measures = [&]() -> PyResult {
    const PyValue side = TRY(require_positive(side_in, text("side")));
    const PyValue height = TRY(require_positive(height_in, text("height")));
    // n s s / (4 tan(pi / n)).
    const PyValue t1 = TRY(py_mul(TRY(py_mul(n, side)), side));
    const PyValue t3 = TRY(py_math_call("tan", TRY(py_truediv(pi(), n))));
    const PyValue base = TRY(py_truediv(t1, TRY(py_mul(integer(4), t3))));
    const PyValue volume = TRY(py_mul(base, height));
    const PyValue lateral = TRY(py_mul(TRY(py_mul(n, side)), height));
    const PyValue total = TRY(py_add(TRY(py_mul(TRY(py_mul(n, side)), height)), TRY(py_mul(integer(2), base))));
    return result_dict({{"volume", volume}, {"lateral_area", lateral}, {"total_area", total}, {"base_area", base}});
  }();
  return within_float_range(std::move(measures), {kPrismShown, kPrismParams, given},
                            {"volume", "lateral_area", "total_area", "base_area"}, "side and height", msg::prism_bound);
}

PyResult check_regular_prism(PyValue inputs, PyValue outputs) {
  // 4 tan(pi/n) B = n s^2: the rounded base area multiplied out where the
  // solve divides, the side squared by a power.
  const PyValue b4 = TRY(py_mul(TRY(item(outputs, "base_area")), integer(4)));
  const PyValue tan = TRY(py_math_call("tan", TRY(py_truediv(pi(), TRY(item(inputs, "n"))))));
  const PyValue b_ref_side = TRY(py_mul(b4, tan));
  const PyValue n_s_sq = TRY(py_mul(TRY(item(inputs, "n")), TRY(py_pow(TRY(item(inputs, "side")), integer(2)))));
  const PyValue v = TRY(item(outputs, "volume"));
  const PyValue v_ref = TRY(py_mul(TRY(item(outputs, "base_area")), TRY(item(inputs, "height"))));
  const PyValue l = TRY(item(outputs, "lateral_area"));
  const PyValue l_ref =
      TRY(py_mul(TRY(py_mul(TRY(item(inputs, "n")), TRY(item(inputs, "side")))), TRY(item(inputs, "height"))));
  const PyValue t = TRY(item(outputs, "total_area"));
  const PyValue lateral = TRY(item(outputs, "lateral_area"));
  const PyValue t_ref = TRY(py_add(lateral, TRY(py_mul(integer(2), TRY(item(outputs, "base_area"))))));
  return max_rel_diff_of({{b_ref_side, n_s_sq}, {v, v_ref}, {l, l_ref}, {t, t_ref}});
}

// ---- platonic_solid ----

namespace {

// One row of the table: the counts V, E, F and the factors of the edge a in
// volume kV a^3, surface kS a^2, circumradius kR a and inradius kr a. The
// factors are the doubles of the closed forms evaluated left to right in
// double arithmetic (1 / (6 * sqrt(2)), sqrt(3), ...), which for seven of
// them is one unit in the last place off the correctly rounded closed form;
// each decimal below names its double exactly.
struct PlatonicRow {
  std::string_view name;
  std::int64_t v, e, f;
  double k_volume, k_surface, k_circumradius, k_inradius;
};

constexpr PlatonicRow kPlatonicRows[] = {
    {"tetrahedron", 4, 6, 4, 0.11785113019775791, 1.7320508075688772, 0.61237243569579447, 0.20412414523193148},
    {"cube", 8, 12, 6, 1.0, 6.0, 0.8660254037844386, 0.5},
    {"octahedron", 6, 12, 8, 0.47140452079103173, 3.4641016151377544, 0.70710678118654746, 0.40824829046386307},
    {"dodecahedron", 20, 30, 12, 7.6631189606246322, 20.645728807067602, 1.4012585384440734, 1.1135163644116068},
    {"icosahedron", 12, 30, 20, 2.1816949906249126, 8.6602540378443855, 0.95105651629515353, 0.75576131407617064},
};

PyValue build_platonic_table() {
  std::vector<PyPair> rows;
  rows.reserve(std::size(kPlatonicRows));
  for (const PlatonicRow& row : kPlatonicRows) {
    rows.emplace_back(text(row.name),
                      tuple_of({integer(row.v), integer(row.e), integer(row.f), num(row.k_volume), num(row.k_surface),
                                num(row.k_circumradius), num(row.k_inradius)}));
  }
  return py_dict_new(std::move(rows));
}

// The per-thread slot: unbuilt until the thread's first use, ready while the
// thread runs, destroyed once its thread-exit destructor has run.
enum class SlotState : std::uint8_t { Unbuilt, Ready, Destroyed };
constinit thread_local SlotState platonic_slot_state = SlotState::Unbuilt;

struct PlatonicTableSlot {
  PyValue table;
  // platonic_solid_table_destroy: the state says destroyed first, then the
  // thread's reference to the dict goes (with the member, after this body).
  ~PlatonicTableSlot() { platonic_slot_state = SlotState::Destroyed; }
};

}  // namespace

PyResult platonic_solid_table() {
  if (platonic_slot_state == SlotState::Destroyed) return PyError::other(std::string(msg::platonic_table_released));
  // Built, and its destructor registered, at the first pass on each thread
  // only; a thread that never asks builds nothing.
  thread_local PlatonicTableSlot slot{build_platonic_table()};
  platonic_slot_state = SlotState::Ready;
  return slot.table;
}

namespace {

constexpr BinderParam kPlatonicParams[] = {"solid", "edge"};

// The counts of the solid's row and its measures in the edge, with the
// table's factors as the doubles they are.
template <class N>
void platonic_solid_values(ShownValues<N>& s) {
  const std::string_view name = s.text("solid");
  const PlatonicRow* row = nullptr;
  for (const PlatonicRow& r : kPlatonicRows) {
    if (r.name == name) row = &r;
  }
  if (row == nullptr) return;
  const N a = s.number("edge");
  s.decision("vertices", row->v);
  s.decision("edges", row->e);
  s.decision("faces", row->f);
  s.decision("euler_characteristic", row->v - row->e + row->f);
  s.value("volume", row->k_volume * (a * a * a));
  s.value("surface_area", row->k_surface * a * a);
  s.value("circumradius", row->k_circumradius * a);
  s.value("inradius", row->k_inradius * a);
}
// The check's relation: the counts against the table, Euler's 2 included;
// V = r S / 3; the circumradius and the surface against the table's factors.
bool shows_count(const PyValue& v, std::int64_t n) { return py_eq(v, integer(n)); }

template <class N>
void platonic_solid_relation(ShownCheck<N>& c) {
  const PlatonicRow* row = nullptr;
  for (const PlatonicRow& r : kPlatonicRows) {
    if (r.name == c.text("solid")) row = &r;
  }
  if (row == nullptr) {
    c.holds(false);
    return;
  }
  c.holds(shows_count(c.shown_value("vertices"), row->v) && shows_count(c.shown_value("edges"), row->e) &&
          shows_count(c.shown_value("faces"), row->f) && shows_count(c.shown_value("euler_characteristic"), 2));
  const N a = c.number("edge");
  c.close(3.0 * c.output("volume"), c.output("inradius") * c.output("surface_area"));
  c.close(c.output("circumradius"), row->k_circumradius * a);
  c.close(c.output("surface_area"), row->k_surface * a * a);
}
constexpr ShownFormulas kPlatonicShown{platonic_solid_values<FloatBall>,
                                       platonic_solid_values<ExactNumber>,
                                       nullptr,
                                       {platonic_solid_relation<FloatBall>, platonic_solid_relation<ExactNumber>}};

}  // namespace

PyResult platonic_solid(PyValue solid, PyValue edge_in) {
  const std::array<PyValue, 2> given{solid, edge_in};
  const PyValue table = TRY(platonic_solid_table());
  // The name first, exactly and case-sensitively: the edge is not looked at
  // for an unknown solid.
  if (!py_truthy(TRY(py_contains(table, solid)))) {
    const std::array<PyValue, 1> names{table};
    const PyValue joined = TRY(py_call_method(text(", "), "join", names));
    return refuse(std::string(msg::platonic_solid_one_of) + joined.as_str());
  }
  const PyValue edge = TRY(require_positive(edge_in, text("edge")));
  const auto row = TRY(unpack<7>(TRY(py_getitem(table, solid))));
  const PyValue& V = row[0];
  const PyValue& E = row[1];
  const PyValue& F = row[2];
  const PyValue euler = TRY(py_add(TRY(py_sub(V, E)), F));
  // An edge ** 3 beyond the float range (the power's Overflow error) may
  // still give a volume within it (kV < 1); a volume beyond the largest
  // float is refused, before the product with kV is taken as a step, as the
  // power's error always came before it.
  PyResult cube = py_pow(edge, integer(3));
  if (cube.is_error() && cube.error().kind != PyErrorKind::Overflow) return cube;
  const SolidFigure figure{kPlatonicShown, kPlatonicParams, given};
  if (cube.is_error() && measure_beyond(figure, "volume")) {
    return refuse_beyond_float("edge", "volume", msg::platonic_bound);
  }
  // Past an overflowing cube the product's step is taken and its value left
  // to the shown values, which settle it from the exact volume.
  PyValue volume = num(std::numeric_limits<double>::infinity());
  if (cube.is_error()) {
    TRY(work_tick());
  } else {
    volume = TRY(py_mul(row[3], cube.value()));
    if (!well_inside_the_floats(volume) && measure_beyond(figure, "volume"))
      return refuse_beyond_float("edge", "volume", msg::platonic_bound);
  }
  const PyValue surface = TRY(py_mul(TRY(py_mul(row[4], edge)), edge));
  const PyValue circumradius = TRY(py_mul(row[5], edge));
  const PyValue inradius = TRY(py_mul(row[6], edge));
  return result_dict({{"vertices", V},
                      {"edges", E},
                      {"faces", F},
                      {"euler_characteristic", euler},
                      {"volume", volume},
                      {"surface_area", surface},
                      {"circumradius", circumradius},
                      {"inradius", inradius}});
}

PyResult check_platonic_solid(PyValue inputs, PyValue outputs) {
  // The counts against the table, and the measures against each other and
  // the table's factors.
  const PyValue table = TRY(platonic_solid_table());
  const auto row = TRY(unpack<7>(TRY(py_getitem(table, TRY(item(inputs, "solid"))))));
  const PyValue a = TRY(item(inputs, "edge"));
  // The counts against the table, Euler's 2 included.
  const PyValue counts = tuple_of({TRY(item(outputs, "vertices")), TRY(item(outputs, "edges")),
                                   TRY(item(outputs, "faces")), TRY(item(outputs, "euler_characteristic"))});
  if (!py_eq(counts, tuple_of({row[0], row[1], row[2], integer(2)}))) return num(1.0);
  // V = r S / 3 ties the volume and the inradius to the surface; only the
  // surface and the circumradius meet the table's factors.
  const PyValue v3 = TRY(py_mul(integer(3), TRY(item(outputs, "volume"))));
  const PyValue rs = TRY(py_mul(TRY(item(outputs, "inradius")), TRY(item(outputs, "surface_area"))));
  const PyValue cr = TRY(item(outputs, "circumradius"));
  const PyValue cr_ref = TRY(py_mul(row[5], a));
  const PyValue s = TRY(item(outputs, "surface_area"));
  const PyValue s_ref = TRY(py_mul(TRY(py_mul(row[4], a)), a));
  return max_rel_diff_of({{v3, rs}, {cr, cr_ref}, {s, s_ref}});
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"cone_measures", solve_with<cone_measures>, check_cone_measures, std::nullopt, &kConeShown},
    {"cuboid_measures", solve_with<cuboid_measures>, check_cuboid_measures, std::nullopt, &kCuboidShown},
    {"cylinder_measures", solve_with<cylinder_measures>, check_cylinder_measures, std::nullopt, &kCylinderShown},
    {"frustum_measures", solve_with<frustum_measures>, run_check_frustum_measures, std::nullopt, &kFrustumShown},
    {"platonic_solid", solve_with<platonic_solid>, check_platonic_solid, std::nullopt, &kPlatonicShown},
    {"pyramid_measures", solve_with<pyramid_measures>, run_check_pyramid_measures, std::nullopt, &kPyramidShown},
    {"regular_prism", solve_with<regular_prism>, check_regular_prism, std::nullopt, &kPrismShown},
    {"sphere_measures", solve_with<sphere_measures>, check_sphere_measures, std::nullopt, &kSphereShown},
    {"spherical_cap", solve_with<spherical_cap>, run_check_spherical_cap, std::nullopt, &kCapShown},
    {"spheroid_measures", solve_with<spheroid_measures>, check_spheroid_measures, std::nullopt, &kSpheroidShown},
    {"torus_measures", solve_with<torus_measures>, check_torus_measures, std::nullopt, &kTorusShown},
};

}  // namespace

std::span<const CapabilityProcedures> solids_procedures() { return kProcedures; }

}  // namespace merido
