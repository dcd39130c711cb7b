// Where each capability's procedures come from.
//
// The dispatcher's table (geometry/model/dispatch.hpp) fixes every
// capability's inputs and residual form; its solve and check procedures live
// in the topic modules, and each module lists the ones it holds. A capability
// may take its solve from one module and its check from another (a procedure
// held by the frame, checked by its topic), so either pointer of a listing may
// be null.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "geometry/frame/binding.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/shown.hpp"

namespace merido {

struct CapabilityProcedures {
  std::string_view key;
  SolveFn solve = nullptr;
  CheckFn check = nullptr;
  // Set when the solve takes one input and its first step reads it with
  // read_points_2d within these counts: the dispatcher then refuses a list
  // over them as that reading would, before the list is made.
  std::optional<PointCounts> points_first = std::nullopt;
  // The formulas of its shown values (shown.hpp), where it has them.
  const ShownFormulas* shown = nullptr;
};

// The listings of the topic modules, one function per module.
std::span<const CapabilityProcedures> circles_triangles_procedures();  // circles, annuli, triangles
std::span<const CapabilityProcedures> quads_conics_procedures();       // quadrilaterals, sectors, conics
std::span<const CapabilityProcedures> curves_procedures();             // curvature, arc length, helix
std::span<const CapabilityProcedures> triangle_coords_procedures();    // triangles by coordinates
std::span<const CapabilityProcedures> intersections_procedures();      // lines, circles, tangents
std::span<const CapabilityProcedures> polygons_procedures();           // polygons, regular polygons
std::span<const CapabilityProcedures> enclosing_procedures();          // hulls, triangulation, enclosing shapes
std::span<const CapabilityProcedures> proximity_procedures();          // distances, pairs, point location
std::span<const CapabilityProcedures> space_lines_procedures();        // lines and planes in space
std::span<const CapabilityProcedures> space_points_procedures();       // triangles, tetrahedra, spheres in space
std::span<const CapabilityProcedures> solids_procedures();             // solids and polyhedra
std::span<const CapabilityProcedures> transforms_procedures();         // transformations, sphere, surfaces

}  // namespace merido
