// Whether a vertex list is a polygon the polygon procedures accept: from 3 to
// 400 vertices, no vertex repeated, no two edges meeting except neighbours at
// their shared vertex, no vertex where the boundary folds back, and a nonzero
// area.
//
// Edges are numbered from 1 in the messages: edge k runs from vertex k to
// vertex k + 1, and the last edge back to vertex 1. The crossing and folding
// decisions are exact (segments_intersect and xcross). Every step is the
// runtime's operation with its work steps, and the first runtime error is
// returned unchanged.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
// Each follows the input's name.
inline constexpr std::string_view polygon_too_few = ": a polygon needs at least 3 vertices";
inline constexpr std::string_view polygon_repeated = ": a vertex is repeated";
inline constexpr std::string_view polygon_too_many = ": at most 400 vertices";
// ": the polygon is not simple (edges 1 and 3 meet)": these pieces around the
// two edge numbers, the smaller first.
inline constexpr std::string_view polygon_edges_meet = ": the polygon is not simple (edges ";
inline constexpr std::string_view polygon_edges_and = " and ";
inline constexpr std::string_view polygon_edges_end = " meet)";
inline constexpr std::string_view polygon_doubles_back = ": the polygon is not simple (an edge doubles back)";
inline constexpr std::string_view polygon_zero_area = ": the polygon has zero area";
}  // namespace msg

// None when the vertex list passes every test, else the Value error of the
// first test that fails, its message starting with the name's text. The tests
// run in this order: the count of at least 3, the repeats (on however many
// vertices were given), the limit of 400, the meeting edges (touching counts),
// the folding back, the area.
PyResult validate_polygon(const PyValue& points, const PyValue& name);

}  // namespace merido
