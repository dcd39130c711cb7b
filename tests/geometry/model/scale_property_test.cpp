// The same figure at another scale gives the same answer at that scale.
//
// Every capability's worked example (the descriptor's example, as the form
// sends it) is solved with its inputs multiplied by 10^k, for a seeded sample
// of k per capability. The table below says how each input scales (a
// coordinate or length by 10^k, an angle, count or choice not at all, a
// polynomial's coefficients as the graph's scaling needs) and what each output
// becomes (a length times 10^k, an area 10^2k, a volume 10^3k, a curvature
// 10^-k; angles, counts and texts unchanged). The expected values are the
// example's own answer scaled exactly (rationals), so the test needs no second
// implementation of any capability.
//
// For k >= 0 up to where an output leaves the floats the answer must be
// SOLVED and every shown value the scaled one to its 12 shown digits: both
// replies are correctly rounded to 12 significant digits from values that
// differ by the scale, so they may differ by one unit in the twelfth digit and
// no more. Past that k (inputs still finite) the answer must be the one range
// refusal, "<inputs>: the <quantity> exceeds the largest float (about
// 1.8e308); give <bound>". For k < 0 an output the capability snaps is shown
// as 0 where its value lies below the snap's bound (1e-13 on a floor of 1.0
// on its scale), so a zero is allowed where the scaled value is below that
// bound; the answer is never the check's refusal nor another wrong value (a
// procedure's own test of its inputs may still refuse the scaled figure). Values that would fall below the smallest normal float
// are not sampled.
#include <gtest/gtest.h>
#include <gmpxx.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assets/model_data.hpp"
#include "engine/base/json.hpp"
#include "engine/core/solve.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

// ---- the table ----

// How an input scales: its numbers times 10^(exponent * k). kPolynomial: the
// coefficients of y = c0 x^n + ... + cn (highest degree first) of a graph
// scaled by 10^k in both directions, the coefficient of x^d times 10^((1-d) k).
constexpr int kPolynomial = 1000;
// An output that is not a power of the scale (reason in the row's note).
constexpr int kUnchecked = 2000;

struct Exponent {
  std::string_view name;
  int exponent;
};

struct Scaling {
  std::string_view key;
  std::string_view variant;  // what is scaled, shown with a failure
  std::vector<Exponent> inputs;   // inputs of the example not named here do not scale
  std::vector<Exponent> outputs;  // every output, with its exponent
};

// Capabilities with no input that scales: nothing here to test.
//   initial_bearing, regular_polygon_angles, solid_angle_cone: angles and
//   counts only.
const std::set<std::string_view> kNoScale = {"initial_bearing", "regular_polygon_angles", "solid_angle_cone"};

const std::vector<Scaling>& scalings() {
  static const std::vector<Scaling> rows = {
      // A line a x + b y + c = 0 scaled keeps a and b and scales c; the same
      // line with all three coefficients scaled is the same line.
      {"angle_between_lines", "lengths", {{"c1", 1}, {"c2", 1}}, {{"angle", 0}}},
      {"angle_between_lines", "coefficients",
       {{"a1", 1}, {"b1", 1}, {"c1", 1}, {"a2", 1}, {"b2", 1}, {"c2", 1}}, {{"angle", 0}}},
      // The planes' normals: their lengths do not matter.
      {"angle_between_planes", "normals",
       {{"a1", 1}, {"b1", 1}, {"c1", 1}, {"a2", 1}, {"b2", 1}, {"c2", 1}}, {{"angle", 0}}},
      {"annulus_area", "lengths", {{"outer", 1}, {"inner", 1}}, {{"area", 2}}},
      {"barycentric_coordinates", "lengths", {{"px", 1}, {"py", 1}, {"points", 1}},
       {{"l1", 0}, {"l2", 0}, {"l3", 0}}},
      {"circle_circle_intersection", "lengths",
       {{"x1", 1}, {"y1", 1}, {"r1", 1}, {"x2", 1}, {"y2", 1}, {"r2", 1}},
       {{"count", 0}, {"x1", 1}, {"y1", 1}, {"x2", 1}, {"y2", 1}}},
      {"circle_line_intersection", "lengths", {{"cx", 1}, {"cy", 1}, {"r", 1}, {"c", 1}},
       {{"count", 0}, {"x1", 1}, {"y1", 1}, {"x2", 1}, {"y2", 1}}},
      {"circle_line_intersection", "coefficients", {{"a", 1}, {"b", 1}, {"c", 1}},
       {{"count", 0}, {"x1", 0}, {"y1", 0}, {"x2", 0}, {"y2", 0}}},
      {"circle_measures", "lengths", {{"radius", 1}}, {{"area", 2}, {"circumference", 1}, {"diameter", 1}}},
      {"circular_segment", "lengths", {{"radius", 1}},
       {{"area", 2}, {"chord", 1}, {"height", 1}, {"arc_length", 1}}},
      {"closest_pair", "lengths", {{"points", 1}}, {{"distance", 1}}},
      {"cone_measures", "lengths", {{"radius", 1}, {"height", 1}},
       {{"volume", 3}, {"slant_height", 1}, {"lateral_area", 2}, {"total_area", 2}}},
      // A x^2 + B xy + C y^2 + D x + E y + F = 0 of the scaled conic; and the
      // same conic with every coefficient scaled.
      {"conic_classify", "lengths", {{"D", 1}, {"E", 1}, {"F", 2}}, {{"type", 0}}},
      {"conic_classify", "coefficients", {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}, {"F", 1}},
       {{"type", 0}}},
      {"convex_hull", "lengths", {{"points", 1}},
       {{"hull", 1}, {"n_vertices", 0}, {"area", 2}, {"perimeter", 1}}},
      {"convex_polygon_intersection", "lengths", {{"p", 1}, {"q", 1}}, {{"area", 2}}},
      {"cuboid_measures", "lengths", {{"length", 1}, {"width", 1}, {"height", 1}},
       {{"volume", 3}, {"surface_area", 2}, {"space_diagonal", 1}}},
      {"curvature_of_graph", "lengths", {{"coefficients", kPolynomial}, {"x0", 1}},
       {{"curvature", -1}, {"radius_of_curvature", 1}, {"slope", 0}}},
      {"cylinder_measures", "lengths", {{"radius", 1}, {"height", 1}},
       {{"volume", 3}, {"lateral_area", 2}, {"total_area", 2}}},
      {"delaunay_voronoi_counts", "lengths", {{"points", 1}},
       {{"triangles", 0}, {"edges", 0}, {"hull_vertices", 0}, {"voronoi_vertices", 0}, {"unbounded_cells", 0}}},
      {"dilate_point", "lengths", {{"px", 1}, {"py", 1}}, {{"x", 1}, {"y", 1}}},
      // t is the parameter angle.
      {"ellipse_curvature", "lengths", {{"a", 1}, {"b", 1}},
       {{"curvature", -1}, {"radius_of_curvature", 1}, {"x", 1}, {"y", 1}}},
      {"ellipse_perimeter", "lengths", {{"a", 1}, {"b", 1}}, {{"perimeter", 1}, {"area", 2}}},
      {"farthest_pair", "lengths", {{"points", 1}}, {{"distance", 1}}},
      {"frustum_measures", "lengths", {{"r1", 1}, {"r2", 1}, {"height", 1}},
       {{"volume", 3}, {"slant_height", 1}, {"lateral_area", 2}, {"total_area", 2}}},
      {"great_circle_distance", "lengths", {{"radius", 1}}, {{"central_angle", 0}, {"distance", 1}}},
      {"hausdorff_distance", "lengths", {{"a", 1}, {"b", 1}}, {{"distance", 1}, {"from_a", 1}, {"from_b", 1}}},
      {"helix_measures", "lengths", {{"radius", 1}, {"pitch", 1}},
       {{"curvature", -1}, {"torsion", -1}, {"length_per_turn", 1}}},
      {"line_intersection", "lengths", {{"c1", 1}, {"c2", 1}}, {{"x", 1}, {"y", 1}}},
      {"line_intersection", "coefficients",
       {{"a1", 1}, {"b1", 1}, {"c1", 1}, {"a2", 1}, {"b2", 1}, {"c2", 1}}, {{"x", 0}, {"y", 0}}},
      // The point, the direction (t keeps its value) and the plane's d.
      {"line_plane_intersection", "lengths",
       {{"x0", 1}, {"y0", 1}, {"z0", 1}, {"dx", 1}, {"dy", 1}, {"dz", 1}, {"d", 1}},
       {{"x", 1}, {"y", 1}, {"z", 1}, {"t", 0}}},
      {"min_area_rectangle", "lengths", {{"points", 1}}, {{"area", 2}, {"width", 1}, {"length", 1}}},
      {"min_enclosing_circle", "lengths", {{"points", 1}}, {{"cx", 1}, {"cy", 1}, {"radius", 1}}},
      {"nearest_neighbor", "lengths", {{"px", 1}, {"py", 1}, {"points", 1}},
       {{"index", 0}, {"distance", 1}, {"nx", 1}, {"ny", 1}}},
      // y = a x^2 + b x + c of the scaled graph (the example leaves c at 0).
      {"parabola_arc_length", "lengths", {{"a", -1}, {"x0", 1}, {"x1", 1}}, {{"length", 1}}},
      // The lattice points of a scaled polygon are no power of the scale.
      {"pick_lattice_points", "lengths", {{"points", 1}},
       {{"area", 2}, {"boundary_points", kUnchecked}, {"interior_points", kUnchecked}}},
      // The plane's coefficients are its unit normal and its distance.
      {"plane_through_points", "lengths", {{"points", 1}}, {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 1}}},
      {"platonic_solid", "lengths", {{"edge", 1}},
       {{"vertices", 0}, {"edges", 0}, {"faces", 0}, {"euler_characteristic", 0}, {"volume", 3},
        {"surface_area", 2}, {"circumradius", 1}, {"inradius", 1}}},
      {"point_in_polygon", "lengths", {{"px", 1}, {"py", 1}, {"points", 1}}, {{"location", 0}}},
      {"point_plane_distance", "lengths", {{"px", 1}, {"py", 1}, {"pz", 1}, {"d", 1}},
       {{"distance", 1}, {"fx", 1}, {"fy", 1}, {"fz", 1}}},
      {"point_plane_distance", "coefficients", {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}},
       {{"distance", 0}, {"fx", 0}, {"fy", 0}, {"fz", 0}}},
      {"point_segment_distance", "lengths", {{"px", 1}, {"py", 1}, {"x1", 1}, {"y1", 1}, {"x2", 1}, {"y2", 1}},
       {{"distance", 1}, {"qx", 1}, {"qy", 1}}},
      {"polygon_area", "lengths", {{"points", 1}}, {{"area", 2}, {"perimeter", 1}, {"orientation", 0}}},
      {"polygon_centroid", "lengths", {{"points", 1}}, {{"cx", 1}, {"cy", 1}}},
      {"polygon_interior_angles", "lengths", {{"points", 1}},
       {{"angles", 0}, {"angle_sum", 0}, {"reflex_vertices", 0}}},
      {"polygon_is_convex", "lengths", {{"points", 1}}, {{"convex", 0}}},
      {"polyline_length", "lengths", {{"points", 1}}, {{"length", 1}, {"segments", 0}}},
      {"pyramid_measures", "lengths", {{"length", 1}, {"width", 1}, {"height", 1}},
       {{"volume", 3}, {"lateral_area", 2}, {"total_area", 2}}},
      {"rectangle_measures", "lengths", {{"length", 1}, {"width", 1}},
       {{"area", 2}, {"perimeter", 1}, {"diagonal", 1}}},
      {"reflect_point_line", "lengths", {{"px", 1}, {"py", 1}, {"c", 1}}, {{"x", 1}, {"y", 1}}},
      {"reflect_point_line", "coefficients", {{"a", 1}, {"b", 1}, {"c", 1}}, {{"x", 0}, {"y", 0}}},
      {"regular_polygon_measures", "lengths", {{"side", 1}},
       {{"area", 2}, {"perimeter", 1}, {"apothem", 1}, {"circumradius", 1}}},
      {"regular_prism", "lengths", {{"side", 1}, {"height", 1}},
       {{"volume", 3}, {"lateral_area", 2}, {"total_area", 2}, {"base_area", 2}}},
      {"rhombus_measures", "lengths", {{"d1", 1}, {"d2", 1}}, {{"area", 2}, {"side", 1}, {"perimeter", 1}}},
      {"rotate_point", "lengths", {{"px", 1}, {"py", 1}}, {{"x", 1}, {"y", 1}}},
      {"rotate_point_3d", "lengths", {{"point", 1}}, {{"x", 1}, {"y", 1}, {"z", 1}}},
      // The axis's length does not matter.
      {"rotate_point_3d", "axis", {{"axis", 1}}, {{"x", 0}, {"y", 0}, {"z", 0}}},
      {"sector_measures", "lengths", {{"radius", 1}}, {{"arc_length", 1}, {"sector_area", 2}, {"chord", 1}}},
      {"segment_intersection", "lengths", {{"points", 1}}, {{"status", 0}, {"x", 1}, {"y", 1}}},
      {"skew_lines_distance", "lengths", {{"p1", 1}, {"p2", 1}}, {{"distance", 1}, {"parallel", 0}}},
      // The directions' lengths do not matter.
      {"skew_lines_distance", "directions", {{"d1", 1}, {"d2", 1}}, {{"distance", 0}, {"parallel", 0}}},
      {"solid_angle_triangle", "lengths", {{"points", 1}}, {{"solid_angle", 0}}},
      {"sphere_four_points", "lengths", {{"points", 1}}, {{"cx", 1}, {"cy", 1}, {"cz", 1}, {"radius", 1}}},
      {"sphere_measures", "lengths", {{"radius", 1}}, {{"volume", 3}, {"surface_area", 2}}},
      {"spherical_cap", "lengths", {{"radius", 1}, {"height", 1}},
       {{"volume", 3}, {"cap_area", 2}, {"base_radius", 1}}},
      // The vertices are latitudes and longitudes.
      {"spherical_triangle_area", "lengths", {{"radius", 1}}, {{"excess", 0}, {"area", 2}}},
      {"spheroid_measures", "lengths", {{"a", 1}, {"c", 1}}, {{"surface_area", 2}, {"volume", 3}, {"shape", 0}}},
      // z = A x^2 + B xy + C y^2 + D x + E y + F of the scaled surface (F
      // left at 0).
      {"surface_curvature", "lengths", {{"A", -1}, {"B", -1}, {"C", -1}, {"x0", 1}, {"y0", 1}},
       {{"gaussian", -2}, {"mean", -1}}},
      {"tangent_from_point", "lengths", {{"cx", 1}, {"cy", 1}, {"r", 1}, {"px", 1}, {"py", 1}},
       {{"length", 1}, {"x1", 1}, {"y1", 1}, {"x2", 1}, {"y2", 1}}},
      {"tetrahedron_measures", "lengths", {{"points", 1}}, {{"volume", 3}, {"surface_area", 2}}},
      // v is an angle on the tube.
      {"torus_curvature", "lengths", {{"major", 1}, {"minor", 1}},
       {{"gaussian", -2}, {"mean", -1}, {"k1", -1}, {"k2", -1}}},
      {"torus_measures", "lengths", {{"major", 1}, {"minor", 1}}, {{"volume", 3}, {"surface_area", 2}}},
      {"trapezoid_measures", "lengths", {{"a", 1}, {"b", 1}, {"height", 1}}, {{"area", 2}, {"midsegment", 1}}},
      {"triangle_area_3d", "lengths", {{"points", 1}}, {{"area", 2}, {"perimeter", 1}}},
      {"triangle_area_base_height", "lengths", {{"base", 1}, {"height", 1}}, {{"area", 2}}},
      {"triangle_cevians", "lengths", {{"a", 1}, {"b", 1}, {"c", 1}},
       {{"median_a", 1}, {"median_b", 1}, {"median_c", 1}, {"altitude_a", 1}, {"altitude_b", 1},
        {"altitude_c", 1}, {"bisector_a", 1}, {"bisector_b", 1}, {"bisector_c", 1}}},
      {"triangle_circumcircle", "lengths", {{"points", 1}}, {{"cx", 1}, {"cy", 1}, {"radius", 1}}},
      {"triangle_classify", "lengths", {{"a", 1}, {"b", 1}, {"c", 1}}, {{"by_sides", 0}, {"by_angles", 0}}},
      {"triangle_coordinates", "lengths", {{"points", 1}},
       {{"area", 2}, {"perimeter", 1}, {"gx", 1}, {"gy", 1}, {"angle_A", 0}, {"angle_B", 0}, {"angle_C", 0}}},
      {"triangle_incircle", "lengths", {{"points", 1}}, {{"ix", 1}, {"iy", 1}, {"radius", 1}}},
      {"triangle_orthocenter", "lengths", {{"points", 1}}, {{"hx", 1}, {"hy", 1}}},
  };
  return rows;
}

// ---- decimals ----

// A decimal text as sign, digits and a power of ten.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  long exponent = 0;
};

std::optional<Decimal> read_decimal(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (!(d.digits.empty() && c == '0')) d.digits += c;
      if (point) --d.exponent;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    d.exponent += std::stol(std::string(text.substr(i + 1)));
  }
  if (d.digits.empty()) d.exponent = 0;
  return d;
}

// The decimal times 10^shift, as text the engine reads exactly.
std::string scaled_text(const Decimal& d, long shift) {
  if (d.digits.empty()) return "0";
  return (d.negative ? "-" : "") + d.digits + "e" + std::to_string(d.exponent + shift);
}

// log10 of the decimal's magnitude, roughly (enough to keep away from the
// ends of the float range); none for zero.
std::optional<double> magnitude(const Decimal& d) {
  if (d.digits.empty()) return std::nullopt;
  return std::log10(std::stod("0." + d.digits)) + static_cast<double>(d.digits.size() + d.exponent);
}

std::vector<std::string> number_texts(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (const char c : text) {
    if (c == ' ' || c == ',' || c == ';') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// ---- one capability's example ----

struct ExampleInput {
  std::string name;
  std::string text;              // as the form sends it
  std::vector<Decimal> numbers;  // empty for a choice
  int exponent = 0;
};

int exponent_of(const std::vector<Exponent>& table, std::string_view name) {
  for (const Exponent& e : table) {
    if (e.name == name) return e.exponent;
  }
  return 0;
}

// The power of ten that number i of n of an input scales by, per unit of k.
int number_exponent(int exponent, std::size_t i, std::size_t n) {
  if (exponent != kPolynomial) return exponent;
  const int degree = static_cast<int>(n - 1 - i);
  return 1 - degree;
}

std::vector<RequestInput> scaled_inputs(const std::vector<ExampleInput>& example, int k) {
  std::vector<RequestInput> out;
  for (const ExampleInput& in : example) {
    if (in.exponent == 0 || in.numbers.empty()) {
      out.push_back({in.name, InputValue{in.text}});
      continue;
    }
    std::string text;
    for (std::size_t i = 0; i < in.numbers.size(); ++i) {
      if (!text.empty()) text += " ";
      text += scaled_text(in.numbers[i], static_cast<long>(number_exponent(in.exponent, i, in.numbers.size())) * k);
    }
    out.push_back({in.name, InputValue{text}});
  }
  return out;
}

std::string request_text(std::string_view key, const std::vector<RequestInput>& inputs) {
  std::string text = std::string(key) + " {";
  for (const RequestInput& in : inputs) text += " " + in.name + "='" + input_plain_text(in.value) + "'";
  return text + " }";
}

// The k at which the scaled inputs stay normal floats, with a margin.
bool inputs_in_range(const std::vector<ExampleInput>& example, int k) {
  for (const ExampleInput& in : example) {
    for (std::size_t i = 0; i < in.numbers.size(); ++i) {
      const int e = number_exponent(in.exponent, i, in.numbers.size());
      const std::optional<double> m = magnitude(in.numbers[i]);
      if (!m || e == 0) continue;
      const double scaled = *m + static_cast<double>(e) * k;
      if (scaled > 308.2 || scaled < -307.6) return false;
    }
  }
  return true;
}

// ---- outputs ----

const double kLog10Max = std::log10(DBL_MAX);
const double kLog10MinNormal = std::log10(DBL_MIN);

// Where the scaled outputs lie: all in the normal floats, one beyond the
// largest float, or one below the smallest normal float (not sampled).
enum class Range { Inside, Over, Under };

void collect_magnitudes(const JsonValue& v, int exponent, int k, Range& range) {
  if (v.is_array()) {
    for (const JsonValue& item : v.as_array()) collect_magnitudes(item, exponent, k, range);
    return;
  }
  if (exponent == 0 || exponent == kUnchecked || v.kind() != JsonKind::Number) return;
  const double x = *v.number_as_f64();
  if (x == 0.0) return;
  const double m = std::log10(std::fabs(x)) + static_cast<double>(exponent) * k;
  if (m > kLog10Max - 1e-9) range = Range::Over;
  else if (m < kLog10MinNormal + 0.5 && range == Range::Inside) range = Range::Under;
}

Range output_range(const std::vector<AnswerValue>& base, const Scaling& row, int k) {
  Range range = Range::Inside;
  for (const AnswerValue& v : base) collect_magnitudes(v.value, exponent_of(row.outputs, v.name), k, range);
  return range;
}

mpq_class power_of_ten(long n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(n < 0 ? -n : n));
  return n < 0 ? mpq_class(mpz_class(1), p) : mpq_class(p);
}

// One unit in the twelfth significant digit of x (x != 0).
mpq_class twelfth_digit_unit(const mpq_class& x) {
  const double d = std::fabs(x.get_d());
  return power_of_ten(static_cast<long>(std::floor(std::log10(d))) - 11);
}

// Why `got` is not `base` scaled by 10^(exponent k); empty when it is.
std::string mismatch(const JsonValue& base, const JsonValue& got, int exponent, int k) {
  if (base.is_array() || got.is_array()) {
    if (!base.is_array() || !got.is_array() || base.as_array().size() != got.as_array().size()) return "shape";
    for (std::size_t i = 0; i < base.as_array().size(); ++i) {
      std::string why = mismatch(base.as_array()[i], got.as_array()[i], exponent, k);
      if (!why.empty()) return why;
    }
    return "";
  }
  if (base.kind() != JsonKind::Number || got.kind() != JsonKind::Number) {
    return json_write(base) == json_write(got) ? "" : "differs";
  }
  const mpq_class expected = mpq_class(*base.number_as_f64()) * power_of_ten(static_cast<long>(exponent) * k);
  const mpq_class reported(*got.number_as_f64());
  if (expected == reported) return "";
  // A scaled value below the snapping floor may be shown as 0 at k < 0.
  if (k < 0 && reported == 0 && abs(expected) <= mpq_class(1, 10000000000000)) return "";
  const mpq_class larger = abs(expected) > abs(reported) ? abs(expected) : abs(reported);
  // Two correct roundings to 12 digits of the same value lie at most one
  // unit of the twelfth digit apart; a thousandth more for the binary floats
  // that stand for the decimals.
  if (abs(expected - reported) <= twelfth_digit_unit(larger) * mpq_class(1001, 1000)) return "";
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.12g", expected.get_d());
  return std::string("expected ") + shown;
}

bool range_refusal(const Answer& answer) {
  return answer.outcome == Outcome::InvalidInput &&
         answer.message.find(": the ") != std::string::npos &&
         answer.message.find(" exceeds the largest float (about 1.8e308); give ") != std::string::npos;
}

// The value named `name` among `values`, or null.
const JsonValue* value_named(const std::vector<AnswerValue>& values, std::string_view name) {
  for (const AnswerValue& v : values) {
    if (v.name == name) return &v.value;
  }
  return nullptr;
}

// x rounded to nine decimal places, as the intersections order their points.
mpz_class nine_decimals(const mpq_class& x) {
  const mpq_class t = x * power_of_ten(9) + mpq_class(1, 2);
  mpz_class q;
  mpz_fdiv_q(q.get_mpz_t(), t.get_num_mpz_t(), t.get_den_mpz_t());
  return q;
}

// Two points (x1, y1) and (x2, y2) are ordered by x, then y, once rounded to
// nine decimal places; where the scaled expected points tie there, either
// order is right. True when the base's points tie at k.
bool points_tie(const Answer& base, int k) {
  const char* names[4] = {"x1", "x2", "y1", "y2"};
  mpz_class rounded[4];
  for (int i = 0; i < 4; ++i) {
    const JsonValue* v = value_named(base.values, names[i]);
    if (!v || v->kind() != JsonKind::Number) return false;
    rounded[i] = nine_decimals(mpq_class(*v->number_as_f64()) * power_of_ten(k));
  }
  return rounded[0] == rounded[1] && rounded[2] == rounded[3];
}

// The answer with its two points exchanged.
Answer points_exchanged(const Answer& answer) {
  Answer swapped = answer;
  for (AnswerValue& v : swapped.values) {
    if (v.name.size() == 2 && (v.name[0] == 'x' || v.name[0] == 'y') && (v.name[1] == '1' || v.name[1] == '2')) {
      const std::string other = std::string(1, v.name[0]) + (v.name[1] == '1' ? "2" : "1");
      v.value = *value_named(answer.values, other);
    }
  }
  return swapped;
}

std::string values_mismatch(const Scaling& row, const Answer& base, const Answer& answer, int k);

// What is wrong with the answer at k; empty when it is right.
std::string verdict(const Scaling& row, const Answer& base, const Answer& answer, int k, Range range) {
  if (range == Range::Over) {
    if (range_refusal(answer)) return "";
    return "wants the range refusal, got " + std::string(outcome_text(answer.outcome)) + " " + answer.message;
  }
  if (answer.outcome != Outcome::Solved) {
    // Below 1 a procedure's own tests on its inputs may refuse the scaled
    // figure (a polygon's area under its degeneracy bound, coordinates no
    // longer whole); its check never does.
    if (k < 0 && answer.outcome == Outcome::InvalidInput) return "";
    return std::string(outcome_text(answer.outcome)) + " " + answer.message;
  }
  const std::string why = values_mismatch(row, base, answer, k);
  if (!why.empty() && points_tie(base, k) && value_named(answer.values, "x2") &&
      values_mismatch(row, base, points_exchanged(answer), k).empty()) {
    return "";
  }
  return why;
}

// Which outputs of the answer are not the base's scaled by 10^(exponent k).
std::string values_mismatch(const Scaling& row, const Answer& base, const Answer& answer, int k) {
  std::string why;
  for (const AnswerValue& v : base.values) {
    const int e = exponent_of(row.outputs, v.name);
    if (e == kUnchecked) continue;
    const AnswerValue* got = nullptr;
    for (const AnswerValue& g : answer.values) {
      if (g.name == v.name) got = &g;
    }
    if (!got) {
      why += " " + v.name + " missing";
      continue;
    }
    const std::string m = mismatch(v.value, got->value, e, k);
    if (!m.empty()) why += " " + v.name + "=" + json_write(got->value) + " (" + m + ")";
  }
  return why.empty() ? "" : "wrong:" + why;
}

// ---- the sample of k ----

// k = 0, the last k whose outputs are all floats and the first beyond it,
// the largest and smallest k the inputs allow, and random ones between.
std::vector<int> sample_ks(const std::vector<ExampleInput>& example, const std::vector<AnswerValue>& base,
                           const Scaling& row, std::mt19937& rng) {
  int k_in_hi = 0, k_in_lo = 0;
  while (k_in_hi < 700 && inputs_in_range(example, k_in_hi + 1)) ++k_in_hi;
  while (k_in_lo > -700 && inputs_in_range(example, k_in_lo - 1)) --k_in_lo;
  // Every k, for a look at where a capability fails (a minute or so).
  if (std::getenv("MERIDO_SCALE_EVERY_K")) {
    std::vector<int> all;
    for (int k = k_in_lo; k <= k_in_hi; ++k) {
      if (k != 0) all.push_back(k);
    }
    return all;
  }
  int k_out_hi = 0, k_out_lo = 0;
  while (k_out_hi < k_in_hi && output_range(base, row, k_out_hi + 1) == Range::Inside) ++k_out_hi;
  while (k_out_lo > k_in_lo && output_range(base, row, k_out_lo - 1) == Range::Inside) --k_out_lo;
  std::set<int> ks = {k_out_hi, k_out_lo};
  if (k_out_hi < k_in_hi) {
    ks.insert(k_out_hi + 1);
    ks.insert(k_in_hi);
    ks.insert(std::uniform_int_distribution<int>(k_out_hi + 1, k_in_hi)(rng));
  }
  for (int i = 0; i < 4 && k_out_hi > 0; ++i) ks.insert(std::uniform_int_distribution<int>(1, k_out_hi)(rng));
  for (int i = 0; i < 3 && k_out_lo < 0; ++i) ks.insert(std::uniform_int_distribution<int>(k_out_lo, -1)(rng));
  ks.erase(0);
  return {ks.begin(), ks.end()};
}

unsigned test_seed() {
  if (const char* s = std::getenv("MERIDO_SCALE_SEED")) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  return 20260610;
}

TEST(ScaleProperty, EveryWorkedExampleAtEveryScale) {
  const unsigned seed = test_seed();
  std::cout << "scale property seed " << seed << " (MERIDO_SCALE_SEED to change)\n";
  std::mt19937 rng(seed);
  const EngineModel& model = geometry_model();
  const JsonValue descriptor = json_parse(geometry_descriptor_text()).release_value();
  const JsonValue& caps = *descriptor.get("caps");

  // Every capability has its rows, or is named as having nothing to scale.
  std::set<std::string_view> covered(kNoScale.begin(), kNoScale.end());
  for (const Scaling& row : scalings()) covered.insert(row.key);
  for (const JsonObject::Member& cap : caps.as_object()) EXPECT_TRUE(covered.count(cap.first)) << cap.first;

  int solved_cases = 0, refusal_cases = 0;
  for (const Scaling& row : scalings()) {
    SCOPED_TRACE(std::string(row.key) + " (" + std::string(row.variant) + ")");
    const JsonValue* page = caps.get(row.key);
    ASSERT_NE(page, nullptr);
    std::vector<ExampleInput> example;
    for (const JsonObject::Member& member : page->get("example")->as_object()) {
      ExampleInput in;
      in.name = member.first;
      in.text = member.second.as_array()[0].as_string();
      in.exponent = exponent_of(row.inputs, in.name);
      for (const std::string& t : number_texts(in.text)) {
        const std::optional<Decimal> d = read_decimal(t);
        if (!d) {
          in.numbers.clear();
          break;
        }
        in.numbers.push_back(*d);
      }
      if (in.exponent != 0) {
        ASSERT_FALSE(in.numbers.empty()) << in.name << " does not scale: " << in.text;
      }
      example.push_back(std::move(in));
    }
    for (const Exponent& e : row.inputs) {
      EXPECT_TRUE(std::any_of(example.begin(), example.end(), [&e](const ExampleInput& in) { return in.name == e.name; }))
          << "no input " << e.name;
    }

    const Answer base = solve(model, row.key, scaled_inputs(example, 0), std::nullopt);
    ASSERT_EQ(base.outcome, Outcome::Solved) << base.message;
    ASSERT_EQ(base.values.size(), row.outputs.size());
    for (const AnswerValue& v : base.values) {
      EXPECT_TRUE(std::any_of(row.outputs.begin(), row.outputs.end(),
                              [&v](const Exponent& e) { return e.name == v.name; }))
          << "no exponent for " << v.name;
    }

    for (const int k : sample_ks(example, base.values, row, rng)) {
      const std::vector<RequestInput> inputs = scaled_inputs(example, k);
      const Range range = output_range(base.values, row, k);
      if (range == Range::Under) continue;
      const Answer answer = solve(model, row.key, inputs, std::nullopt);
      const std::string why = verdict(row, base, answer, k, range);
      (range == Range::Over ? refusal_cases : solved_cases) += 1;
      EXPECT_EQ(why, "") << "k=" << k << " " << request_text(row.key, inputs) << "\nfailing: " << row.key << " "
                         << row.variant << " " << k;
    }
  }
  std::cout << solved_cases << " scaled answers and " << refusal_cases << " range refusals judged\n";
}

}  // namespace
}  // namespace merido
