#include "geometry/model/dispatch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/runtime/pyjson.hpp"

namespace merido {

void too_many_capability_inputs() {
  std::fputs("a capability entry holds at most 10 inputs\n", stderr);
  std::abort();
}

namespace {

// One row per capability, sorted by key. The inputs are the capability's input
// symbols in the model pack's order; an optional one carries the default its
// binder applies. The residual form is Verdict unless the row says otherwise.
// The procedures come from the topic modules' listings (procedures.hpp); a row
// whose solve or check no module holds computes nothing.
constexpr CapabilityEntry kEntries[] = {
    {"angle_between_lines", {"a1", "b1", "c1", "a2", "b2", "c2"}},
    {"angle_between_planes", {"a1", "b1", "c1", "a2", "b2", "c2"}},
    {"annulus_area", {"outer", "inner"}},
    {"barycentric_coordinates", {"px", "py", "points"}},
    {"circle_circle_intersection", {"x1", "y1", "r1", "x2", "y2", "r2"}},
    {"circle_line_intersection", {"cx", "cy", "r", "a", "b", "c"}},
    {"circle_measures", {"radius"}},
    {"circular_segment", {"radius", "angle"}},
    {"closest_pair", {"points"}},
    {"cone_measures", {"radius", "height"}},
    {"conic_classify", {"A", "B", "C", "D", "E", "F"}},
    {"convex_hull", {"points"}},
    {"convex_polygon_intersection", {"p", "q"}},
    {"cuboid_measures", {"length", "width", "height"}},
    {"curvature_of_graph", {"coefficients", "x0"}},
    {"cylinder_measures", {"radius", "height"}},
    {"delaunay_voronoi_counts", {"points"}},
    {"dilate_point", {"px", "py", "k", {"cx", 0.0}, {"cy", 0.0}}},
    {"ellipse_curvature", {"a", "b", "t"}},
    {"ellipse_perimeter", {"a", "b"}, ResidualForm::PlainNumber},
    {"farthest_pair", {"points"}},
    {"frustum_measures", {"r1", "r2", "height"}},
    {"great_circle_distance", {"lat1", "lon1", "lat2", "lon2", {"radius", 6371.0}}},
    {"hausdorff_distance", {"a", "b"}},
    {"helix_measures", {"radius", "pitch"}},
    {"initial_bearing", {"lat1", "lon1", "lat2", "lon2"}},
    {"line_intersection", {"a1", "b1", "c1", "a2", "b2", "c2"}},
    {"line_plane_intersection", {"x0", "y0", "z0", "dx", "dy", "dz", "a", "b", "c", "d"}},
    {"min_area_rectangle", {"points"}},
    {"min_enclosing_circle", {"points"}},
    {"nearest_neighbor", {"px", "py", "points"}, ResidualForm::NumericReading},
    {"parabola_arc_length", {"a", "b", "x0", "x1", {"c", 0.0}}},
    {"pick_lattice_points", {"points"}},
    {"plane_through_points", {"points"}, ResidualForm::PlainNumber},
    {"platonic_solid", {"solid", "edge"}},
    {"point_in_polygon", {"px", "py", "points"}},
    {"point_plane_distance", {"px", "py", "pz", "a", "b", "c", "d"}},
    {"point_segment_distance", {"px", "py", "x1", "y1", "x2", "y2"}},
    {"polygon_area", {"points"}},
    {"polygon_centroid", {"points"}},
    {"polygon_interior_angles", {"points"}},
    {"polygon_is_convex", {"points"}},
    {"polyline_length", {"points"}},
    {"pyramid_measures", {"length", "width", "height"}},
    {"rectangle_measures", {"length", "width"}, ResidualForm::NumericReading},
    {"reflect_point_line", {"px", "py", "a", "b", "c"}},
    {"regular_polygon_angles", {"n"}},
    {"regular_polygon_measures", {"n", "side"}},
    {"regular_prism", {"n", "side", "height"}},
    {"rhombus_measures", {"d1", "d2"}, ResidualForm::NumericReading},
    {"rotate_point", {"px", "py", "angle", {"cx", 0.0}, {"cy", 0.0}}},
    {"rotate_point_3d", {"point", "axis", "angle"}},
    {"sector_measures", {"radius", "angle"}},
    {"segment_intersection", {"points"}},
    {"skew_lines_distance", {"p1", "d1", "p2", "d2"}},
    {"solid_angle_cone", {"half_angle"}},
    {"solid_angle_triangle", {"points"}},
    {"sphere_four_points", {"points"}},
    {"sphere_measures", {"radius"}},
    {"spherical_cap", {"radius", "height"}},
    {"spherical_triangle_area", {"points", {"radius", 1.0}}, ResidualForm::NumericReading},
    {"spheroid_measures", {"a", "c"}, ResidualForm::NumericReading},
    {"surface_curvature", {"A", "B", "C", "D", "E", "x0", "y0", {"F", 0.0}}},
    {"tangent_from_point", {"cx", "cy", "r", "px", "py"}},
    {"tetrahedron_measures", {"points"}},
    {"torus_curvature", {"major", "minor", "v"}},
    {"torus_measures", {"major", "minor"}},
    {"trapezoid_measures", {"a", "b", "height"}},
    {"triangle_area_3d", {"points"}},
    {"triangle_area_base_height", {"base", "height"}},
    {"triangle_cevians", {"a", "b", "c"}},
    {"triangle_circumcircle", {"points"}},
    {"triangle_classify", {"a", "b", "c"}, ResidualForm::PlainNumber},
    {"triangle_coordinates", {"points"}},
    {"triangle_incircle", {"points"}},
    {"triangle_orthocenter", {"points"}},
};

constexpr bool keys_sorted_and_unique() {
  for (std::size_t i = 1; i < std::size(kEntries); ++i)
    if (!(kEntries[i - 1].key < kEntries[i].key)) return false;
  return true;
}
constexpr std::size_t input_count(bool optional_only) {
  std::size_t n = 0;
  for (const CapabilityEntry& e : kEntries)
    for (const BinderParam& p : e.params()) n += (!optional_only || p.optional()) ? 1 : 0;
  return n;
}

// Binary search below relies on the order; the counts are those of the model pack.
static_assert(keys_sorted_and_unique());
static_assert(std::size(kEntries) == 76);
static_assert(input_count(false) == 208);
static_assert(input_count(true) == 8);

// The rows with their procedures filled in from the listings, built on first
// use (concurrent first callers wait) and read-only afterwards.
const std::vector<CapabilityEntry>& resolved_entries() {
  static const std::vector<CapabilityEntry> entries = [] {
    std::vector<CapabilityEntry> out(std::begin(kEntries), std::end(kEntries));
    for (CapabilityEntry& entry : out) {
      const CapabilityProcedures p = capability_procedures(entry.key);
      entry.solve = p.solve;
      entry.check = p.check;
      entry.points_first = p.points_first;
      entry.shown = p.shown;
    }
    return out;
  }();
  return entries;
}

}  // namespace

CapabilityProcedures capability_procedures(std::string_view key) {
  using Listing = std::span<const CapabilityProcedures> (*)();
  static constexpr Listing kListings[] = {
      circles_triangles_procedures, quads_conics_procedures, curves_procedures,     triangle_coords_procedures,
      intersections_procedures,     polygons_procedures,     enclosing_procedures,  proximity_procedures,
      space_lines_procedures,       space_points_procedures, solids_procedures,     transforms_procedures,
  };
  CapabilityProcedures found{key, nullptr, nullptr};
  for (Listing listing : kListings) {
    for (const CapabilityProcedures& p : listing()) {
      if (p.key != key) continue;
      if ((p.solve && found.solve) || (p.check && found.check)) {
        std::fprintf(stderr, "two procedures of one kind for %.*s\n", static_cast<int>(key.size()), key.data());
        std::abort();
      }
      if (p.solve) found.solve = p.solve;
      if (p.check) found.check = p.check;
      if (p.points_first) found.points_first = p.points_first;
      if (p.shown) found.shown = p.shown;
    }
  }
  return found;
}

std::span<const CapabilityEntry> capability_entries() { return resolved_entries(); }

const CapabilityEntry* find_capability_entry(std::string_view key) {
  // Comparisons of the key's bytes with constant texts only: nothing is hashed,
  // copied or allocated before a key is known to exist.
  const std::vector<CapabilityEntry>& entries = resolved_entries();
  const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const CapabilityEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries.end() || it->key != key) return nullptr;
  return &*it;
}

CapabilityArguments capability_arguments(const CapabilityEntry& entry, const ProcedureInputs& inputs) {
  CapabilityArguments given;
  const std::span<const BinderParam> params = entry.params();
  for (std::size_t i = 0; i < params.size(); ++i) {
    // An absent input is not passed at all: the binder's default, or its
    // missing-argument error, takes its place.
    const auto found = inputs.find(std::string(params[i].name));
    if (found != inputs.end()) given[i] = py_from_bound(found->second);
  }
  return given;
}

PyValue capability_kwargs(const CapabilityEntry& entry, const ProcedureInputs& inputs) {
  CapabilityArguments given = capability_arguments(entry, inputs);
  std::vector<PyPair> pairs;
  pairs.reserve(entry.count);
  for (std::size_t i = 0; i < entry.count; ++i) {
    if (given[i]) pairs.emplace_back(interned_name(entry.slots[i].name), std::move(*given[i]));
  }
  return py_dict_new(std::move(pairs));
}

std::optional<PyError> refused_before_reading(const CapabilityEntry& entry, const ProcedureInputs& inputs) {
  if (!entry.points_first || entry.count != 1) return std::nullopt;
  const std::string_view name = entry.slots[0].name;
  const auto found = inputs.find(std::string(name));
  if (found == inputs.end()) return std::nullopt;
  // The list the binder would hand over holds these numbers as floats.
  const auto* numbers = std::get_if<std::vector<double>>(&found->second.value);
  if (numbers == nullptr || !std::all_of(numbers->begin(), numbers->end(), [](double x) { return std::isfinite(x); })) {
    return std::nullopt;
  }
  if (!refuses_too_many_points(numbers->size(), *entry.points_first)) return std::nullopt;
  return too_many_points_refusal(name, entry.points_first->most);
}

ProcedureResult dispatch_entry(const CapabilityEntry& entry, const ProcedureInputs& inputs) {
  if (!entry.built()) return ProcedureNotComputed{};
  // The keyword dict's values handed to the binder in place, and released
  // before the check makes its own from the inputs: a list of a million
  // coordinates is then held once at a time, and a list over its solve's
  // bound is refused without being made at all.
  // What settling the shown values found, for the check's judgement of them.
  ShownSettlement settlement;
  PyResult outcome = [&]() -> PyResult {
    if (std::optional<PyError> refused = refused_before_reading(entry, inputs)) return *std::move(refused);
    CapabilityArguments given = capability_arguments(entry, inputs);
    return bind_given(entry.params(), entry.solve, std::span(given.data(), entry.count), entry.shown, &settlement);
  }();
  return run_check(entry.form, entry.check, std::move(outcome), inputs, entry.shown, entry.params(), &settlement);
}

// The engine stores it in the model's dispatcher field.
static_assert(std::is_same_v<decltype(&dispatch_capability), Dispatcher>);

ProcedureResult dispatch_capability(std::string_view key, const ProcedureInputs& inputs) {
  const CapabilityEntry* entry = find_capability_entry(key);
  if (entry == nullptr) return ProcedureNotComputed{};
  return dispatch_entry(*entry, inputs);
}

}  // namespace merido
